#include "dump/export.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export_fixture.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::dump {
namespace {

namespace fs = std::filesystem;
using exportkit::CompanyServer;
using testkit::Reply;

constexpr std::string_view kScopeError = " (want company, agents, records, whatsapp_accounts, all)";

// Sets the umask for one test so that modes can be checked exactly.
class Umask {
 public:
  explicit Umask(mode_t m) : old_(::umask(m)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

std::set<std::string> scopesOf(const std::vector<std::string>& args) {
  auto opts = ParseScopes(args);
  EXPECT_TRUE(opts) << opts.error().text();
  return opts ? opts->Scopes : std::set<std::string>{};
}

TEST(ParseScopes, AcceptsTrimmedLowerCasedWords) {
  EXPECT_EQ(scopesOf({}), (std::set<std::string>{"all"}));
  EXPECT_EQ(scopesOf({" Agents ", "AGENTS", "records"}), (std::set<std::string>{"agents", "records"}));
  EXPECT_EQ(scopesOf({"whatsapp_accounts", "company", "all"}),
            (std::set<std::string>{"all", "company", "whatsapp_accounts"}));
}

TEST(ParseScopes, ReportsTheFirstUnknownWordAsGiven) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"agent"}, R"("agent")"},
      {{""}, R"("")"},
      {{"records", " Agent ", "bogus"}, R"(" Agent ")"},
      {{"tab\there"}, R"("tab\there")"},
      {{"caf\xC3\xA9\xFF"}, R"("café\xff")"},
  };
  for (const auto& [args, quoted] : cases) {
    auto opts = ParseScopes(args);
    ASSERT_FALSE(opts) << quoted;
    EXPECT_EQ(opts.error().text(), "unknown dump scope " + quoted + std::string(kScopeError));
  }
}

TEST(Options, WantsAllOrTheNamedScope) {
  const Options all{{"all"}};
  const Options none{};
  const Options some{{"agents", "records"}};
  for (const char* s : {"company", "agents", "records", "whatsapp_accounts"}) {
    EXPECT_TRUE(all.wants(s));
    EXPECT_TRUE(none.wants(s));
  }
  EXPECT_TRUE(some.wants("agents"));
  EXPECT_FALSE(some.wants("company"));
  EXPECT_FALSE(some.wants("whatsapp_accounts"));
}

TEST(Run, ExportsTheWholeCompanyAsTheGoldenTree) {
  Umask umask(022);
  CompanyServer fake;
  client::Client c = fake.client();
  testkit::TempDir tmp;
  const std::string out = (tmp.path() / "exports/new").string();

  auto result = dump::Run(c, out, *ParseScopes({}));
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->RootPath, out + "/Acme_Pte._Ltd");
  EXPECT_EQ(result->Warnings,
            std::vector<std::string>{
                R"(records for collection "Leads" returned 100 items (REST max); export may be truncated)"});
  EXPECT_EQ(fake.requestLines(), (std::vector<std::string>{
                                     "GET /rest-api/profile",
                                     "GET /rest-api/settings",
                                     "GET /rest-api/agents",
                                     "GET /rest-api/agents?status=draft",
                                     "GET /rest-api/agents?archived=true",
                                     "GET /rest-api/agent-functions",
                                     "GET /rest-api/collections?pagesize=100",
                                     "GET /rest-api/collections/c-1/records?pagesize=100",
                                     "GET /rest-api/collections/c-2/records?pagesize=100",
                                     "GET /rest-api/collections/c-3/records?pagesize=100",
                                     "GET /rest-api/accounts",
                                 }));
  exportkit::expectGoldenTree(result->RootPath, "company");
}

TEST(Run, EachRunCreatesANewNumberedCompanyFolder) {
  CompanyServer fake;
  client::Client c = fake.client();
  testkit::TempDir tmp;
  const std::string out = tmp.path().string();
  const Options accountsOnly{{"whatsapp_accounts"}};
  EXPECT_EQ(dump::Run(c, out, accountsOnly)->RootPath, out + "/Acme_Pte._Ltd");
  EXPECT_EQ(dump::Run(c, out, accountsOnly)->RootPath, out + "/Acme_Pte._Ltd_2");
  EXPECT_EQ(dump::Run(c, out, accountsOnly)->RootPath, out + "/Acme_Pte._Ltd_3");
}

TEST(Run, ChosenScopesOnlyButTheProfileAlwaysNamesTheFolder) {
  CompanyServer fake;
  client::Client c = fake.client();
  testkit::TempDir tmp;
  auto result = dump::Run(c, tmp.path().string(), *ParseScopes({"whatsapp_accounts", "RECORDS", "records"}));
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_FALSE(fs::exists(result->RootPath + "/company.yml"));
  EXPECT_FALSE(fs::exists(result->RootPath + "/agents"));
  EXPECT_TRUE(fs::is_directory(result->RootPath + "/records/Leads_2"));
  EXPECT_TRUE(fs::exists(result->RootPath + "/whatsapp_accounts/6591234567_2.yaml"));
  const auto lines = fake.requestLines();
  EXPECT_EQ(lines.front(), "GET /rest-api/profile");
  EXPECT_EQ(lines.back(), "GET /rest-api/accounts");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("agents") != std::string::npos; }),
            0);
}

TEST(Run, EmptyOutputDirectoryMeansTheCurrentOne) {
  testkit::TempDir tmp;
  CompanyServer fake;
  fake.server().on("GET", "/rest-api/profile", Reply::data(R"({"companies":{"name":"Acme"}})"));
  client::Client c = fake.client();
  const fs::path before = fs::current_path();
  fs::current_path(tmp.path());
  auto dot = dump::Run(c, ".", Options{{"company"}});
  auto empty = dump::Run(c, "", Options{{"company"}});
  fs::current_path(before);
  ASSERT_TRUE(dot && empty);
  EXPECT_EQ(dot->RootPath, "Acme");
  EXPECT_EQ(empty->RootPath, "Acme_2");
  EXPECT_TRUE(fs::exists(tmp.path() / "Acme_2/company.yml"));
}

TEST(Run, WithoutACompanyNameTheFolderIsCompany) {
  for (const char* profile : {R"({"first_name":"Ann"})", R"({"companies":{"name":"  "}})",
                              R"({"companies":{"name":null,"email":"x@y.test"}})"}) {
    CompanyServer fake;
    fake.server().on("GET", "/rest-api/profile", Reply::data(profile));
    client::Client c = fake.client();
    testkit::TempDir tmp;
    auto result = dump::Run(c, tmp.path().string(), Options{{"company"}});
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->RootPath, tmp.path().string() + "/company") << profile;
  }
}

TEST(Run, CompanyFileWithoutCompanyRecord) {
  CompanyServer fake;
  fake.server().on("GET", "/rest-api/profile", Reply::data(R"({"first_name":"Ann","last_name":"Lee"})"));
  client::Client c = fake.client();
  testkit::TempDir tmp;
  auto result = dump::Run(c, tmp.path().string(), Options{{"company"}});
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(tmp.read(result->RootPath + "/company.yml"),
            "company: {}\n"
            "profile:\n"
            "  email: null\n"
            "  first_name: Ann\n"
            "  last_name: Lee\n"
            "settings:\n"
            "  id: set-1\n"
            "  activateagentonnewconversation: true\n"
            "  activateagentonnewmessage: false\n"
            "  activatemode: auto\n"
            "  keepchatsunread: false\n"
            "  complexuienabled: true\n"
            "  startcommand: /start\n"
            "  draftcommand: '#draft'\n"
            "  pausecommand: null\n"
            "  stopcommand: \"yes\"\n"
            "  refreshcommand: null\n");
}

TEST(Run, ProfileFailureCreatesNothing) {
  CompanyServer fake;
  fake.server().on("GET", "/rest-api/profile",
                   Reply::json(R"({"success":false,"error":"unauthorized","message":"bad token"})", 401));
  client::Client c = fake.client();
  testkit::TempDir tmp;
  auto result = dump::Run(c, (tmp.path() / "out").string(), Options{});
  ASSERT_FALSE(result);
  ASSERT_NE(result.error().asAPIError(), nullptr);
  EXPECT_EQ(result.error().asAPIError()->StatusCode, 401);
  EXPECT_FALSE(fs::exists(tmp.path() / "out"));
}

TEST(Run, CompanyFolderFailureIsWrapped) {
  CompanyServer fake;
  client::Client c = fake.client();
  testkit::TempDir tmp;
  const std::string file = tmp.write("not-a-folder", "x");
  auto result = dump::Run(c, file, Options{});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "create company folder: stat " + file + "/Acme_Pte._Ltd: Not a directory");
  ASSERT_NE(result.error().cause(), nullptr);
  EXPECT_EQ(result.error().cause()->text(), "stat " + file + "/Acme_Pte._Ltd: Not a directory");
}

TEST(Run, SettingsFailureLeavesTheNewFolderEmpty) {
  CompanyServer fake;
  fake.server().on("GET", "/rest-api/settings", Reply::json(R"({"success":false,"error":"boom"})", 500));
  client::Client c = fake.client();
  testkit::TempDir tmp;
  auto result = dump::Run(c, tmp.path().string(), Options{});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "API error 500: boom");
  EXPECT_TRUE(fs::is_empty(tmp.path() / "Acme_Pte._Ltd"));
  EXPECT_EQ(fake.requestLines().size(), 2u);
}

TEST(Run, AgentsFailureKeepsCompanyFileAndStops) {
  CompanyServer fake;
  fake.server().on("GET", "/rest-api/agent-functions", Reply::json(R"({"success":false,"error":"nope"})", 503));
  client::Client c = fake.client();
  testkit::TempDir tmp;
  auto result = dump::Run(c, tmp.path().string(), Options{});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "API error 503: nope");
  EXPECT_EQ(exportkit::listTree((tmp.path() / "Acme_Pte._Ltd").string()), std::vector<std::string>{"0644 company.yml"});
  EXPECT_EQ(fake.requestLines().back(), "GET /rest-api/agent-functions");
}

TEST(Run, RecordsFailureMidwayLeavesWhatWasWritten) {
  Umask umask(022);
  CompanyServer fake;
  fake.server().on("GET", "/rest-api/collections/c-2/records",
                   Reply::json(R"({"success":false,"error":"internal","message":"database down"})", 500));
  client::Client c = fake.client();
  testkit::TempDir tmp;
  auto result = dump::Run(c, tmp.path().string(), Options{});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "API error 500: internal \u2014 database down");
  ASSERT_NE(result.error().asAPIError(), nullptr);
  EXPECT_EQ(result.error().asAPIError()->Message, "database down");

  const std::string root = (tmp.path() / "Acme_Pte._Ltd").string();
  std::vector<std::string> top;
  for (const std::string& line : exportkit::listTree(root)) {
    if (line.find("agents/") == std::string::npos) top.push_back(line);
  }
  EXPECT_EQ(top, (std::vector<std::string>{"0644 company.yml", "0755 records/", "0755 records/Leads/",
                                           "0644 records/Leads/Leads_items.csv",
                                           "0644 records/Leads/collection.yml", "0755 records/Leads_2/",
                                           "0644 records/Leads_2/collection.yml"}));
  EXPECT_TRUE(fs::exists(root + "/agents/Support/agent.yml"));
  EXPECT_EQ(fake.requestLines().back(), "GET /rest-api/collections/c-2/records?pagesize=100");
}

TEST(Run, HostileNamesStayInsideTheCompanyFolder) {
  CompanyServer fake;
  auto& s = fake.server();
  s.on("GET", "/rest-api/profile", Reply::data(R"({"companies":{"name":"../../escape"}})"));
  s.on("GET", "/rest-api/agents", Reply::data(R"([{"id":"a","name":"../../../evil"},{"id":"b","name":"/etc"},
                                                  {"id":"c","name":".."},{"id":"d","name":"_unlinked"}])"));
  s.on("GET", "/rest-api/agent-functions",
       Reply::data(R"([{"id":"f","name":"../../../../x","handler":"code","company_agents":[{"id":"a"}]},
                       {"id":"g","name":"..\\..\\y","company_agents":[]}])"));
  s.on("GET", "/rest-api/collections", Reply::data(R"([{"id":"c-1","name":"../../../z"}])"));
  s.on("GET", "/rest-api/accounts", Reply::data(R"([{"id":"../../../acc","phone_number":null},
                                                   {"id":"x","phone_number":"/etc/passwd"}])"));
  client::Client c = fake.client();
  testkit::TempDir tmp;
  const std::string out = (tmp.path() / "out").string();
  auto result = dump::Run(c, out, Options{});
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->RootPath, out + "/escape");
  EXPECT_EQ(exportkit::listTree(tmp.path().string()).size(), exportkit::listTree(out).size() + 1);
  std::vector<std::string> paths;
  for (const std::string& line : exportkit::listTree(result->RootPath)) paths.push_back(line.substr(5));
  EXPECT_EQ(paths, (std::vector<std::string>{
                       "agents/", "agents/_unlinked/",
                       "agents/_unlinked/agent.yml", "agents/_unlinked/functions/",
                       "agents/_unlinked/functions/y.yml", "agents/_unlinked/instructions.md", "agents/etc/",
                       "agents/etc/agent.yml", "agents/etc/functions/", "agents/etc/instructions.md",
                       "agents/evil/", "agents/evil/agent.yml", "agents/evil/functions/",
                       "agents/evil/functions/x.yml", "agents/evil/functions/x_code.js",
                       "agents/evil/instructions.md", "agents/unlinked/", "agents/unlinked/agent.yml",
                       "agents/unlinked/functions/", "agents/unlinked/instructions.md", "agents/unnamed/",
                       "agents/unnamed/agent.yml", "agents/unnamed/functions/", "agents/unnamed/instructions.md",
                       "company.yml", "records/", "records/z/", "records/z/collection.yml",
                       "records/z/z_items.csv", "whatsapp_accounts/", "whatsapp_accounts/acc.yaml",
                       "whatsapp_accounts/etc_passwd.yaml"}));
}

}  // namespace
}  // namespace parlora::dump
