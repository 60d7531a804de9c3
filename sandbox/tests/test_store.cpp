// Loading, checking and saving the sandbox state.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "harness.hpp"
#include "objects.hpp"
#include "store.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::sandbox::testing {
namespace {

namespace fs = std::filesystem;

// A placeholder is today with an optional signed number of days, and it may appear several times
// in one text. The offsets cross month ends: 14 days back from the 14th is the last day of the
// month before, and 31 days on is the 14th of the next. Near misses stay exactly as written.
TEST(DayPlaceholders, ResolveAgainstToday) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"{{today}}", "2025-05-14"},
      {"{{today+1}}T02:00:00Z", "2025-05-15T02:00:00Z"},
      {"{{today-14}}", "2025-04-30"},
      {"from {{today}} to {{today+31}}", "from 2025-05-14 to 2025-06-14"},
      {"{{today+}}", "{{today+}}"},
      {"{{tomorrow}}", "{{tomorrow}}"},
      {"{{today", "{{today"},
      {"{{today*2}}", "{{today*2}}"},
  };
  for (const Case& c : cases) {
    // Puts the text in an array element and in an object member, so the walk through nested values
    // is covered along with the replacement.
    json::Value v = json::Array{json::Value(c.in), makeObject({{"k", json::Value(c.in)}})};
    resolveDayPlaceholders(v, dayOf(kNow));
    EXPECT_EQ(v.asArray()[0].asString(), c.out) << c.in;
    EXPECT_EQ(textOf(v.asArray()[1], "k"), c.out) << c.in;
  }
}

TEST(DemoSeed, HoldsTheDemoCompany) {
  json::Value s = demoState();
  // Counts the elements of one state list that satisfy the predicate. Most checks below are lower
  // bounds, so the seed can grow; only the default agent must be unique.
  auto count = [&](std::string_view list, auto pred) {
    return std::ranges::count_if(listOf(s, list), pred);
  };
  EXPECT_GE(count("accounts", [](const json::Value& a) { return !textOf(a, "phone_number").empty(); }), 2);
  EXPECT_GE(count("accounts", [](const json::Value& a) { return a.find("phone_number")->isNull(); }), 1);
  EXPECT_EQ(count("agents", [](const json::Value& a) { return isTrue(a, "is_default"); }), 1);
  EXPECT_GE(count("agents", [](const json::Value& a) { return textOf(a, "status") == "draft"; }), 1);
  EXPECT_GE(count("agents", [](const json::Value& a) { return textOf(a, "status") == "archived"; }), 1);
  // Number of agents a function is linked to. The seed must show both a function shared by two
  // agents and one that no agent uses.
  auto links = [](const json::Value& f) { return listOf(f, "company_agents").size(); };
  EXPECT_GE(count("agent_functions", [](const json::Value& f) { return textOf(f, "handler") == "CODE"; }), 1);
  EXPECT_GE(count("agent_functions", [](const json::Value& f) { return !textOf(f, "url").empty(); }), 1);
  EXPECT_GE(count("agent_functions", [&](const json::Value& f) { return links(f) == 2; }), 1);
  EXPECT_GE(count("agent_functions", [&](const json::Value& f) { return links(f) == 0; }), 1);
  EXPECT_GE(count("collections", [](const json::Value& c) { return !c.find("schema")->asObject().empty(); }), 1);
  EXPECT_GE(listOf(s, "scheduled_messages").size(), 3u);
  for (const json::Value& a : listOf(s, "accounts")) {
    std::string phone = textOf(a, "phone_number");
    if (!phone.empty()) {
      // New demo accounts with a phone number must keep to this prefix; those with an empty phone
      // text are skipped.
      EXPECT_TRUE(phone.starts_with("+65555")) << phone;
    }
  }
  EXPECT_TRUE(textOf(*s.find("profile"), "email").ends_with("@example.com"));
}

TEST(ParseState, NamesTheFirstFault) {
  std::string seed = json::toCompact(demoState()).value();
  json::Value base = demoState();
  // Copies the valid state, applies one edit to the copy and returns its text. Each edited case
  // thus holds a single fault, and base stays unchanged for the next.
  auto with = [&](auto edit) {
    json::Value s = base;
    edit(s);
    return json::toCompact(s).value();
  };
  // Read before the table is built, because the duplicate id case gives this id to the second
  // account.
  std::string firstAccount = textOf(listOf(base, "accounts")[0], "id");
  struct Case {
    std::string text, fault;
  } cases[] = {
      {"[]", "the state must be a JSON object"},
      {"{bad", ""},
      {with([](json::Value& s) { s.set("company_id", ""); }), "\"company_id\" must be a non-empty string"},
      {with([](json::Value& s) { s.set("chats", json::Object{}); }), "\"chats\" must be an array"},
      {with([&](json::Value& s) { listOf(s, "accounts")[1].set("id", firstAccount); }), "is used twice"},
      {with([](json::Value& s) { listOf(s, "chats")[0].set("account_id", "gone"); }), "chats[0]: account_id \"gone\" names no element of accounts"},
      {with([](json::Value& s) { listOf(s, "records")[0].set("collection_id", nullptr); }), "records[0]: collection_id"},
      {with([](json::Value& s) { listOf(s, "accounts")[0].set("schedule_variance", 1.5); }), "accounts: "},
      {with([](json::Value& s) { field(s, "profile")->set("companies", json::Array{}); }), "profile: "},
      {with([](json::Value& s) { listOf(s, "agent_functions")[0].set("company_agents", json::Array{makeObject({{"id", "x"}})}); }),
       "company_agents names an unknown agent"},
  };
  // The faults cover top-level types, duplicate ids, references to missing elements and member
  // rules. A fractional schedule_variance is refused on loading just as it is in a PATCH.
  for (const Case& c : cases) {
    auto r = parseState(c.text);
    // Fatal, since error() may be read only when parsing failed. The text is cut to 80 characters
    // because a case can hold the whole demo state.
    ASSERT_FALSE(r.has_value()) << c.text.substr(0, 80);
    // Looks for a fragment, so the message may carry more context around it, such as the position
    // in the list.
    EXPECT_NE(r.error().text().find(c.fault), std::string::npos) << r.error().text();
  }
  // The unedited seed parses, so the failures above are due to the edits.
  EXPECT_TRUE(parseState(seed).has_value());
}

TEST(StateFile, EveryChangeIsSavedAndSurvivesARestart) {
  testkit::TempDir dir;
  fs::path file = dir.path() / "state.json";
  {
    // The inner block ends the first service before the file is read, so what is loaded next can
    // come only from disk.
    Harness h(file);
    h.ok("POST", "/rest-api/collections", R"({"name":"Kept"})");
    h.ok("GET", "/rest-api/collections");
    h.ok("PATCH", "/rest-api/settings", R"({"keep_chats_unread":false})");
  }
  // No seed is named and the file exists, so the three seeded collections plus the new one must
  // come from the saved state.
  auto loaded = loadState({file, std::nullopt}, dayOf(kNow));
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
  EXPECT_EQ(listOf(*loaded, "collections").size(), 4u);
  EXPECT_FALSE(isTrue(*loaded->find("settings"), "keep_chats_unread"));
  // Nothing but the state file is left in its folder.
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    ++entries;
    EXPECT_EQ(e.path().filename(), "state.json");
  }
  // Saving must not leave temporary files beside the state, even after several changes.
  EXPECT_EQ(entries, 1u);

  // Takes over the loaded state, which must not be used afterwards. The request is built by hand
  // because this service runs outside the harness, so it also has to carry the token itself.
  Service again(std::move(*loaded), {std::string(kToken), file, [] { return kNow; }});
  Request r;
  r.method = "GET";
  parseTarget("/rest-api/collections", r);
  r.authorization = "Bearer " + std::string(kToken);
  EXPECT_EQ(parsed(again.handle(r)).find("data")->asArray().size(), 4u);
}

TEST(StateFile, AFailedSaveKeepsTheOldState) {
  // The folder does not exist, so every save fails while the service itself starts normally.
  Harness h(fs::path("/nonexistent-parlora-folder/state.json"));
  Response r = h.call("POST", "/rest-api/collections", R"({"name":"Lost"})");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, R"({"error":"internal_error","message":"The change could not be saved","success":false})");
  // Still the three seeded collections: a change reported as failed must not remain visible in
  // memory either.
  EXPECT_EQ(parsed(h.call("GET", "/rest-api/collections")).find("data")->asArray().size(), 3u);
}

TEST(StateFile, ABrokenFileIsReportedAndLeftAlone) {
  testkit::TempDir dir;
  // JSON cut off after a colon, as a partly written file might look.
  std::string file = dir.write("state.json", "{\"company_id\":");
  auto loaded = loadState({fs::path(file), std::nullopt}, dayOf(kNow));
  ASSERT_FALSE(loaded.has_value());
  // The error names the file, so the reader knows which one to repair.
  EXPECT_NE(loaded.error().text().find("state file " + file + ": "), std::string::npos) << loaded.error().text();
  // The bytes are unchanged: loading fails instead of overwriting the broken file with a fresh
  // seed.
  EXPECT_EQ(dir.read(file), "{\"company_id\":");
}

TEST(Seeds, AFileSeedIsUsedWhenThereIsNoStateYet) {
  testkit::TempDir dir;
  json::Value s = demoState();
  // Emptying the records makes this seed differ from the built-in demo state, so the check below
  // can tell which of them was used.
  listOf(s, "records").clear();
  std::string seed = dir.write("seed.json", json::toCompact(s).value());
  fs::path state = dir.path() / "state.json";
  // The state path is given but nothing exists there yet, which is when the seed file is read.
  auto loaded = loadState({state, fs::path(seed)}, dayOf(kNow));
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
  EXPECT_TRUE(listOf(*loaded, "records").empty());
  // A seed that was named but cannot be read is an error; the built-in demo does not step in for
  // it.
  auto missing = loadState({std::nullopt, dir.path() / "missing.json"}, dayOf(kNow));
  EXPECT_FALSE(missing.has_value());
}

TEST(SaveState, ReplacesTheFileWhole) {
  testkit::TempDir dir;
  fs::path file = dir.path() / "s.json";
  json::Value s = demoState();
  ASSERT_TRUE(saveState(file, s).has_value());
  // The second state is shorter than the first. If the save wrote over the old file without
  // replacing it, leftover bytes would follow the new text and parsing would fail.
  listOf(s, "messages").clear();
  ASSERT_TRUE(saveState(file, s).has_value());
  auto back = parseState(dir.read(file));
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(listOf(*back, "messages").empty());
  // Compares the full value, so a save followed by a parse must lose or alter nothing.
  EXPECT_EQ(*back, s);
}

}  // namespace
}  // namespace parlora::sandbox::testing
