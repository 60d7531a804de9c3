// The real parlora binary against the real parlora-sandbox program.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "harness.hpp"
#include "objects.hpp"
#include "testkit/process.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::sandbox::testing {
namespace {

namespace fs = std::filesystem;

// Runs the parlora binary as a child process against a sandbox program started for the test, and
// compares exit status, stdout and stderr with what is expected. SetUp starts the sandbox and
// parlora() points the tool at its URL with the matching token, so commands within one test share
// state and later ones see earlier writes. Google Test builds a new fixture for each test, so that
// state ends with the test. Expected ids come from demoState() called in the test process, which
// works only if the sandbox starts with the same ids.
class CliTour : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so sandbox_ can stay
    // null here.
    if (!fs::exists(testkit::toolBinary())) GTEST_SKIP() << "parlora is not built: " << testkit::toolBinary();
    sandbox_ = std::make_unique<SandboxProcess>(std::vector<std::string>{"--token", "tour-token"});
    // A fatal failure in SetUp also stops the test body, so parlora() runs only with a non-empty
    // URL.
    ASSERT_FALSE(sandbox_->url().empty());
  }

  ProcessResult parlora(std::vector<std::string> args) {
    args.insert(args.begin(), testkit::toolBinary());
    // The token must be the one given to the sandbox in SetUp, or the service refuses the command.
    return runProcess(args, {"PARLORA_TOKEN=tour-token", "PARLORA_BASE_URL=" + sandbox_->url()});
  }

  // A pointer, since the process is started in SetUp after the skip check and not when the fixture
  // is built.
  std::unique_ptr<SandboxProcess> sandbox_;
};

TEST_F(CliTour, AccountsAreListed) {
  ProcessResult r = parlora({"accounts"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto accounts = json::parse(r.out);
  ASSERT_TRUE(accounts.has_value()) << r.out;
  ASSERT_EQ(accounts->asArray().size(), 4u);
  EXPECT_EQ(textOf(accounts->asArray()[0], "phone_number"), "+6555500101");
  EXPECT_TRUE(r.out.ends_with("]\n"));
}

TEST_F(CliTour, EveryCommandOnce) {
  json::Value seed = demoState();
  // Gives the id of the first seeded entry whose key has the given value, or an empty string when
  // none matches.
  auto first = [&](std::string_view list, std::string_view key, std::string_view value) {
    for (const json::Value& e : listOf(seed, list)) {
      if (textOf(e, key) == value) return textOf(e, "id");
    }
    return std::string();
  };
  std::string account = first("accounts", "name", "Harbourline Support");
  std::string chat = first("chats", "name", "Marcus Lee");
  std::string collection = first("collections", "name", "Tasting Events");
  std::string record = first("records", "name", "cupping-march");
  std::string schedule = first("schedules", "status", "paused");
  std::string pending = first("scheduled_messages", "status", "pending");
  // Order matters: the commands share one sandbox, so the paused schedule is listed, read and made
  // active before it is deleted. With the delete moved up, the later commands on that id would
  // fail with not_found.
  std::vector<std::vector<std::string>> commands = {
      {"accounts"},
      {"accounts", "messages", account, "--pagesize", "1"},
      {"accounts", "update", account, "--body", R"({"schedule_enabled":true,"schedule_days":["saturday"]})"},
      {"messages", "--pagesize", "2"},
      {"send-message", "--recipient", chat, "--content", "On its way", "--start-agent"},
      {"chats", "--pagesize", "2"},
      {"chats", "search", "nimbus"},
      {"chats", "messages", chat},
      {"collections"},
      {"collections", "get", collection},
      {"collections", "records", collection},
      {"collections", "create", "--name", "Grinders", "--description", "Burr sets"},
      {"records", "--collection", collection},
      {"records", "get", record},
      {"records", "create", "--collection", collection, "--name", "april", "--data", R"({"guests":9})"},
      {"schedules", "--status", "paused"},
      {"schedules", "get", schedule},
      {"schedules", "create", "--body", R"({"content":"Daily special","frequency":"daily","chats":[")" + chat + R"("]})"},
      {"schedules", "update", schedule, "--body", R"({"status":"active"})"},
      {"schedules", "delete", schedule},
      {"scheduled-messages"},
      {"scheduled-messages", "delete", pending},
      {"settings"},
      {"settings", "update", "--body", R"({"keep_chats_unread":false})"},
      {"profile"},
      {"profile", "update", "--body", R"({"companies":{"website":"https://example.com/harbourline"}})"},
  };
  for (const auto& args : commands) {
    ProcessResult r = parlora(args);
    std::string line;
    for (const std::string& a : args) line += a + " ";
    // EXPECT lets the loop go on after a failure, and line names the command that failed.
    EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
    EXPECT_EQ(r.err, "") << line;
    // Deletes are held to this too: a successful command must print JSON, not nothing.
    EXPECT_TRUE(json::parse(r.out).has_value()) << line << "\n" << r.out;
  }
  // The delete in the loop must have taken effect in the service: the id that could be read
  // earlier is now refused.
  ProcessResult deleted = parlora({"schedules", "get", schedule});
  EXPECT_EQ(deleted.status, 1);
  EXPECT_EQ(deleted.err, "error: not_found\nmessage: Schedule not found\n");
}

TEST_F(CliTour, RefusalsPrintTheServiceCodeAndMessage) {
  // Two characters, one short of the minimum of three.
  ProcessResult r = parlora({"chats", "search", "ab"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: validation_error\nmessage: q must be at least 3 characters\n");
}

TEST_F(CliTour, DumpWritesTheDemoCompany) {
  testkit::TempDir out;
  ProcessResult r = parlora({"dump", "--out", out.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The folder is the company name with its spaces turned into underscores.
  fs::path root = out.path() / "Harbourline_Coffee_Roasters";
  EXPECT_EQ(r.out, root.string() + "\n");
  EXPECT_EQ(r.err, "");

  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), root).string());
  }
  // The directory iterator gives entries in no set order.
  std::ranges::sort(files);
  json::Value seed = demoState();
  std::string wholesaleLine;
  for (const json::Value& a : listOf(seed, "accounts")) {
    // An account without a phone number has its file named by its id, while +6555500101 becomes
    // 6555500101.yaml.
    if (a.find("phone_number")->isNull()) wholesaleLine = textOf(a, "id");
  }
  // A function with code gives two files, its .yml and a _code.js. book_tasting gives only the
  // .yml, and is written under two agents.
  std::vector<std::string> expected = {
      "agents/Barista_Bot/agent.yml",
      "agents/Barista_Bot/functions/book_tasting.yml",
      "agents/Barista_Bot/functions/check_order_status.yml",
      "agents/Barista_Bot/functions/check_order_status_code.js",
      "agents/Barista_Bot/functions/handover_to_staff.yml",
      "agents/Barista_Bot/instructions.md",
      "agents/Holiday_Promo_2023/agent.yml",
      "agents/Holiday_Promo_2023/functions/gift_box_stock.yml",
      "agents/Holiday_Promo_2023/functions/gift_box_stock_code.js",
      "agents/Holiday_Promo_2023/instructions.md",
      "agents/Wholesale_Assistant/agent.yml",
      "agents/Wholesale_Assistant/functions/book_tasting.yml",
      "agents/Wholesale_Assistant/instructions.md",
      "agents/_unlinked/agent.yml",
      "agents/_unlinked/functions/legacy_coupon_lookup.yml",
      "agents/_unlinked/functions/legacy_coupon_lookup_code.js",
      "agents/_unlinked/instructions.md",
      "company.yml",
      "records/Bean_Inventory/Bean_Inventory_items.csv",
      "records/Bean_Inventory/collection.yml",
      "records/Tasting_Events/Tasting_Events_items.csv",
      "records/Tasting_Events/collection.yml",
      "records/Wholesale_Leads/Wholesale_Leads_items.csv",
      "records/Wholesale_Leads/collection.yml",
      "whatsapp_accounts/6555500101.yaml",
      "whatsapp_accounts/6555500102.yaml",
      "whatsapp_accounts/6555500199.yaml",
      "whatsapp_accounts/" + wholesaleLine + ".yaml",
  };
  // The name built from wholesaleLine has no fixed place in the order, so this list is sorted as
  // well.
  std::ranges::sort(expected);
  // Comparing the whole lists catches an extra file as well as a missing one.
  EXPECT_EQ(files, expected);

  // Code and instructions come out exactly as seeded; each record is one CSV row.
  for (const json::Value& f : listOf(seed, "agent_functions")) {
    if (textOf(f, "name") == "check_order_status") {
      EXPECT_EQ(out.read(root / "agents/Barista_Bot/functions/check_order_status_code.js"), textOf(f, "code"));
    }
  }
  for (const json::Value& a : listOf(seed, "agents")) {
    if (textOf(a, "name") == "Barista Bot") {
      EXPECT_EQ(out.read(root / "agents/Barista_Bot/instructions.md"), textOf(a, "system_instructions"));
    }
  }
  std::string csv = out.read(root / "records/Wholesale_Leads/Wholesale_Leads_items.csv");
  EXPECT_TRUE(csv.starts_with("id,name,title,description,status,collection_id,date_created,date_updated,data\n")) << csv;
  // One header line and three records make four newlines; a line break inside a field would change
  // the count.
  EXPECT_EQ(std::ranges::count(csv, '\n'), 4);
  // The field holds commas and quotes, so it is wrapped in quotes and its inner quotes are
  // doubled.
  EXPECT_NE(csv.find("\"Bookshop café, asked about a house blend, \"\"nothing too dark\"\".\""), std::string::npos) << csv;
}

TEST_F(CliTour, WritesAreSeenByTheNextCommand) {
  ProcessResult created = parlora({"collections", "create", "--name", "Tour", "--schema",
                                   R"({"type":"object","properties":{"cups":{"type":"integer"}},"required":["cups"]})"});
  ASSERT_EQ(created.status, 0) << created.err;
  std::string id = textOf(json::parse(created.out).value(), "id");
  // A string where the schema wants an integer; the refusal names the path inside data.
  ProcessResult bad = parlora({"records", "create", "--collection", id, "--name", "r", "--data", R"({"cups":"many"})"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "error: validation_error\nmessage: data.cups must be of type integer\n");
  ProcessResult good = parlora({"records", "create", "--collection", id, "--name", "r", "--data", R"({"cups":3})"});
  ASSERT_EQ(good.status, 0) << good.err;
  ProcessResult listed = parlora({"collections", "records", id});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // One record, not two: the refused create left nothing behind.
  EXPECT_EQ(json::parse(listed.out).value().asArray().size(), 1u);
}

}  // namespace
}  // namespace parlora::sandbox::testing
