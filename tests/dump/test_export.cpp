/*
 * Runs whole exports with dump::Run against a CompanyServer and checks the returned result, the
 * folder tree, the requests made and the errors. A typical test overrides some of the fixture's
 * replies, takes a client, exports into a TempDir and compares paths, modes or contents. The
 * export goes from profile to company file, agents, records and accounts, and a failure stops it
 * there, so several tests look at what the earlier steps left. Umask, file size limit and mount
 * outlive a test unless undone, so guard objects restore them on scope exit.
 */
#include "dump/export.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "dump/fsutil.hpp"
#include "export_fixture.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::dump {
namespace {

namespace fs = std::filesystem;
using exportkit::CompanyServer;
using testkit::Reply;

// Starts with a space because it is appended straight after the quoted word.
constexpr std::string_view kScopeError = " (want company, agents, records, whatsapp_accounts, all)";

// Sets the umask for one test so that modes can be checked exactly.
#ifdef _WIN32
// Windows has no umask (nor modes).
class Umask {
 public:
  // Takes and ignores the mask so that the tests can declare the guard alike on both platforms.
  explicit Umask(unsigned) {}
};
#else
class Umask {
 public:
  // umask returns the previous mask, which the destructor puts back; the mask belongs to the whole
  // process, so later tests would otherwise inherit it.
  explicit Umask(mode_t m) : old_(::umask(m)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};
#endif

std::set<std::string> scopesOf(const std::vector<std::string>& args) {
  auto opts = ParseScopes(args);
  // The message after << is evaluated only when the check fails, so error() is not read on a good
  // result. EXPECT does not stop the helper, hence the empty set returned below in that case.
  EXPECT_TRUE(opts) << opts.error().text();
  return opts ? opts->Scopes : std::set<std::string>{};
}

TEST(ParseScopes, AcceptsTrimmedLowerCasedWords) {
  // No words at all mean the same as the word all. Repeats collapse in the set once they are
  // trimmed and lower-cased.
  EXPECT_EQ(scopesOf({}), (std::set<std::string>{"all"}));
  EXPECT_EQ(scopesOf({" Agents ", "AGENTS", "records"}), (std::set<std::string>{"agents", "records"}));
  EXPECT_EQ(scopesOf({"whatsapp_accounts", "company", "all"}),
            (std::set<std::string>{"all", "company", "whatsapp_accounts"}));
}

TEST(ParseScopes, ReportsTheFirstUnknownWordAsGiven) {
  // The word is quoted as it was given, so " Agent " keeps its spaces and capital, and it is
  // reported ahead of the later bogus. The expected texts are raw strings: the tab must come out
  // as a backslash and a t, and the stray byte 0xFF as \xff, while the valid é stays readable.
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
  // An empty scope set must want everything, just like the word all; the tests below that pass
  // Options{} rely on it.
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
  // With mask 022 new folders get 0755 and new files 0644, the modes that the golden manifest is
  // compared on. A different mask in the caller's shell would otherwise change the result.
  Umask umask(022);
  CompanyServer fake;
  client::Client c = fake.client();
  testkit::TempDir tmp;
  const std::string out = (tmp.path() / "exports/new").string();

  auto result = dump::Run(c, out, *ParseScopes({}));
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->RootPath, testkit::nativePath(out + "/Acme_Pte._Ltd"));
  // Records are asked for with pagesize=100, so a reply of exactly 100 items may be a full
  // collection or the start of a longer one. The export keeps the items and warns instead of
  // failing.
  EXPECT_EQ(result->Warnings,
            std::vector<std::string>{
                R"(records for collection "Leads" returned 100 items (REST max); export may be truncated)"});
  // The agents step makes three list requests before it asks for the functions, and the records of
  // a collection are fetched one collection at a time, in the order listed.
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

TEST(Run, TellsProgressBeforeEachRequestAndItem) {
  CompanyServer fake;
  client::Client c = fake.client();
  testkit::TempDir tmp;
  // Each event with the number of requests made before it.
  std::vector<std::string> events;
  // Keeps the last folder that an event carried; events without one leave it alone. At the end it
  // must equal the RootPath of the result.
  std::string folder;
  // Run calls this while the export is under way, so the number of requests the server has seen by
  // then shows whether an event came before or after its request.
  const ProgressFn progress = [&](const Progress& p) {
    if (!p.folder.empty()) folder = p.folder;
    std::string e = std::to_string(fake.requestLines().size()) + " " + std::string(p.step) + ": " +
                    std::string(p.what);
    // A total of 0 marks an event that is not about one item of a list, so no counter is added.
    if (p.total > 0) e += " " + std::to_string(p.index) + "/" + std::to_string(p.total);
    events.push_back(e + "|" + std::string(p.item));
  };
  auto result = dump::Run(c, tmp.path().string(), Options{}, progress);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(folder, result->RootPath);
  // The count goes from 2 to 5 because one event covers the three agent lists. It stays at 6 while
  // agents and functions are handled, since their data is already in memory, but grows by one per
  // collection, whose records are fetched one by one.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "0 profile: fetching|",
                        "1 profile: created the company folder|",
                        "1 company: fetching settings|",
                        "2 agents: fetching agents|",
                        "5 agents: fetching functions|",
                        "6 agents: agent 1/5|  ",
                        "6 agents: agent 2/5|Ops/Night Shift",
                        "6 agents: agent 3/5|Sales",
                        "6 agents: agent 4/5|Support",
                        "6 agents: agent 5/5|Support",
                        "6 agents: function 1/6|lookup",
                        "6 agents: function 2/6|lookup",
                        "6 agents: function 3/6|notify",
                        "6 agents: function 4/6|orphan",
                        "6 agents: function 5/6|",
                        "6 agents: function 6/6|  ",
                        "6 records: fetching collections|",
                        "7 records: collection 1/3|Leads",
                        "8 records: collection 2/3|Leads",
                        "9 records: collection 3/3|collection",
                        "10 whatsapp_accounts: fetching accounts|",
                        "11 whatsapp_accounts: account 1/4|+6591234567",
                        "11 whatsapp_accounts: account 2/4|+6591234567",
                        "11 whatsapp_accounts: account 3/4|acc-3",
                        "11 whatsapp_accounts: account 4/4|acc/4",
                    }));
}

TEST(Run, EachRunCreatesANewNumberedCompanyFolder) {
  CompanyServer fake;
  client::Client c = fake.client();
  testkit::TempDir tmp;
  const std::string out = tmp.path().string();
  const Options accountsOnly{{"whatsapp_accounts"}};
  // The first run gets the plain name and later runs count from 2, so an earlier export is neither
  // reused nor overwritten.
  EXPECT_EQ(dump::Run(c, out, accountsOnly)->RootPath, testkit::nativePath(out + "/Acme_Pte._Ltd"));
  EXPECT_EQ(dump::Run(c, out, accountsOnly)->RootPath, testkit::nativePath(out + "/Acme_Pte._Ltd_2"));
  EXPECT_EQ(dump::Run(c, out, accountsOnly)->RootPath, testkit::nativePath(out + "/Acme_Pte._Ltd_3"));
}

TEST(Run, ChosenScopesOnlyButTheProfileAlwaysNamesTheFolder) {
  CompanyServer fake;
  client::Client c = fake.client();
  testkit::TempDir tmp;
  // RECORDS and records name one scope, so the records are exported once.
  auto result = dump::Run(c, tmp.path().string(), *ParseScopes({"whatsapp_accounts", "RECORDS", "records"}));
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_FALSE(fs::exists(result->RootPath + "/company.yml"));
  EXPECT_FALSE(fs::exists(result->RootPath + "/agents"));
  // The second collection called Leads gets the suffix _2, and so does the second account with the
  // same number below. The plus sign is left out of the file name.
  EXPECT_TRUE(fs::is_directory(result->RootPath + "/records/Leads_2"));
  EXPECT_TRUE(fs::exists(result->RootPath + "/whatsapp_accounts/6591234567_2.yaml"));
  const auto lines = fake.requestLines();
  EXPECT_EQ(lines.front(), "GET /rest-api/profile");
  EXPECT_EQ(lines.back(), "GET /rest-api/accounts");
  // The substring agents matches the agent lists and agent-functions alike, so a count of 0 rules
  // out both kinds of request.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("agents") != std::string::npos; }),
            0);
}

TEST(Run, EmptyOutputDirectoryMeansTheCurrentOne) {
  testkit::TempDir tmp;
  CompanyServer fake;
  // Setting a route again replaces the fixture's reply for it; the other routes keep theirs.
  fake.server().on("GET", "/rest-api/profile", Reply::data(R"({"companies":{"name":"Acme"}})"));
  client::Client c = fake.client();
  const fs::path before = fs::current_path();
  // Both output directories are relative, so the process moves into the temporary folder for the
  // two runs.
  fs::current_path(tmp.path());
  auto dot = dump::Run(c, ".", Options{{"company"}});
  auto empty = dump::Run(c, "", Options{{"company"}});
  // Goes back before the first ASSERT, which returns from the test on failure and would leave
  // later tests running in the temporary folder.
  fs::current_path(before);
  ASSERT_TRUE(dot && empty);
  // The path has no leading "./". The second run finds the Acme of the first and takes _2, which
  // shows that both runs wrote to the same place.
  EXPECT_EQ(dot->RootPath, "Acme");
  EXPECT_EQ(empty->RootPath, "Acme_2");
  EXPECT_TRUE(fs::exists(tmp.path() / "Acme_2/company.yml"));
}

TEST(Run, WithoutACompanyNameTheFolderIsCompany) {
  // Three ways to have no usable name: no companies object, a blank name and a null one. The email
  // in the last case must not be used in its place.
  for (const char* profile : {R"({"first_name":"Ann"})", R"({"companies":{"name":"  "}})",
                              R"({"companies":{"name":null,"email":"x@y.test"}})"}) {
    CompanyServer fake;
    fake.server().on("GET", "/rest-api/profile", Reply::data(profile));
    client::Client c = fake.client();
    testkit::TempDir tmp;
    auto result = dump::Run(c, tmp.path().string(), Options{{"company"}});
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->RootPath, testkit::nativePath(tmp.path().string() + "/company")) << profile;
  }
}

TEST(Run, CompanyFileWithoutCompanyRecord) {
  CompanyServer fake;
  fake.server().on("GET", "/rest-api/profile", Reply::data(R"({"first_name":"Ann","last_name":"Lee"})"));
  client::Client c = fake.client();
  testkit::TempDir tmp;
  auto result = dump::Run(c, tmp.path().string(), Options{{"company"}});
  ASSERT_TRUE(result) << result.error().text();
  // A missing company gives an empty map, while a missing email is written as null. '#draft' needs
  // quotes because # would start a comment, and "yes" because YAML 1.1 readers take the bare word
  // as a boolean.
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
  // The folder name comes from the profile, so the profile is fetched before anything is created,
  // the output directory included.
  EXPECT_FALSE(fs::exists(tmp.path() / "out"));
}

TEST(Run, CompanyFolderFailureIsWrapped) {
  CompanyServer fake;
  client::Client c = fake.client();
  testkit::TempDir tmp;
  // A plain file serves as the output directory, so no folder can be made below it.
  const std::string file = tmp.write("not-a-folder", "x");
  auto result = dump::Run(c, file, Options{});
  ASSERT_FALSE(result);
#ifdef _WIN32
  // Windows reports no "not-a-folder\\Acme_Pte._Ltd" rather than a file in the
  // way: making the missing parent then names the file.
  const std::string cause = "mkdir " + file + ": Not a directory";
#else
  // Here the failing call is the stat of the company folder, because a part of its path is a file.
  const std::string cause = "stat " + file + "/Acme_Pte._Ltd: Not a directory";
#endif
  EXPECT_EQ(result.error().text(), "create company folder: " + cause);
  // The outer text only adds a prefix; the cause keeps the system error on its own.
  ASSERT_NE(result.error().cause(), nullptr);
  EXPECT_EQ(result.error().cause()->text(), cause);
}

// A request that fails ends the export with the service's error, its
// request the last one made, and leaves what the steps before it wrote: an
// empty company folder when the settings fail (the company file is made
// from them), the company file when the agents do.
TEST(Run, AFailedRequestStopsTheExportAndKeepsWhatWasWritten) {
  Umask umask(022);
  // Settings is the second request. The functions are the sixth, after the profile, settings and
  // three agent lists. The second tree has no agents folder, so nothing of the agents step is
  // written until the functions have arrived.
  struct Case {
    std::string path;
    std::string reply;
    int status;
    std::string error;
    size_t requests;                // made in all
    std::vector<std::string> tree;  // the company folder afterwards
  } cases[] = {
      {"/rest-api/settings", R"({"success":false,"error":"boom"})", 500, "API error 500: boom", 2, {}},
      {"/rest-api/agent-functions", R"({"success":false,"error":"nope"})", 503, "API error 503: nope", 6,
       {"0644 company.yml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CompanyServer fake;
    // The route is given without a query, and the failing reply replaces the one from the fixture.
    fake.server().on("GET", c.path, Reply::json(c.reply, c.status));
    client::Client cl = fake.client();
    testkit::TempDir tmp;
    auto result = dump::Run(cl, tmp.path().string(), Options{});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), c.error);
    const std::vector<std::string> requests = fake.requestLines();
    EXPECT_EQ(requests.size(), c.requests) << ::testing::PrintToString(requests);
    ASSERT_FALSE(requests.empty());
    // The failing request must be the last one: no retry and no further step follows it.
    EXPECT_EQ(requests.back(), "GET " + c.path);
    ASSERT_TRUE(fs::is_directory(tmp.path() / "Acme_Pte._Ltd"));
    EXPECT_EQ(exportkit::listTree((tmp.path() / "Acme_Pte._Ltd").string()), c.tree);
  }
}

TEST(Run, RecordsFailureMidwayLeavesWhatWasWritten) {
  Umask umask(022);
  CompanyServer fake;
  // Routes match on the path alone, so this also answers the real request, which carries
  // ?pagesize=100.
  fake.server().on("GET", "/rest-api/collections/c-2/records",
                   Reply::json(R"({"success":false,"error":"internal","message":"database down"})", 500));
  client::Client c = fake.client();
  testkit::TempDir tmp;
  auto result = dump::Run(c, tmp.path().string(), Options{});
  ASSERT_FALSE(result);
  // The error code and the message of the reply are joined by an em dash, U+2014.
  EXPECT_EQ(result.error().text(), "API error 500: internal \u2014 database down");
  ASSERT_NE(result.error().asAPIError(), nullptr);
  EXPECT_EQ(result.error().asAPIError()->Message, "database down");

  const std::string root = (tmp.path() / "Acme_Pte._Ltd").string();
  std::vector<std::string> top;
  for (const std::string& line : exportkit::listTree(root)) {
    // Leaves out the agents part of the tree, which is long and already complete here; one of its
    // files is checked below.
    if (line.find("agents/") == std::string::npos) top.push_back(line);
  }
  // Leads_2 has its collection.yml but no CSV, since the YAML is written before the records
  // arrive. The third collection was not reached and has no folder.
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
  // The draft and archived requests get this same reply, yet each agent appears once in the tree.
  // The name ".." leaves nothing usable and becomes unnamed, and _unlinked loses its underscore,
  // so that agent cannot land in the folder kept for functions without an agent.
  s.on("GET", "/rest-api/agents", Reply::data(R"([{"id":"a","name":"../../../evil"},{"id":"b","name":"/etc"},
                                                  {"id":"c","name":".."},{"id":"d","name":"_unlinked"}])"));
  // The first function is linked to agent a and goes into the folder evil. The second has no
  // agents and goes to _unlinked; after JSON decoding its name holds single backslashes, which are
  // separators on Windows.
  s.on("GET", "/rest-api/agent-functions",
       Reply::data(R"([{"id":"f","name":"../../../../x","handler":"code","company_agents":[{"id":"a"}]},
                       {"id":"g","name":"..\\..\\y","company_agents":[]}])"));
  s.on("GET", "/rest-api/collections", Reply::data(R"([{"id":"c-1","name":"../../../z"}])"));
  // Without a phone number the ID names the file, and it is cleaned the same way. The slash inside
  // /etc/passwd becomes an underscore.
  s.on("GET", "/rest-api/accounts", Reply::data(R"([{"id":"../../../acc","phone_number":null},
                                                   {"id":"x","phone_number":"/etc/passwd"}])"));
  client::Client c = fake.client();
  testkit::TempDir tmp;
  const std::string out = (tmp.path() / "out").string();
  auto result = dump::Run(c, out, Options{});
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->RootPath, testkit::nativePath(out + "/escape"));
  // The temporary folder holds the output folder and nothing beside it, so its listing is exactly
  // one line longer. A file that escaped upwards within it would break the count.
  EXPECT_EQ(exportkit::listTree(tmp.path().string()).size(), exportkit::listTree(out).size() + 1);
  std::vector<std::string> paths;
  // Drops the four mode digits and the space, as modes are not the point here and no umask is set.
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

// ---- Running out of room ----

#ifndef _WIN32
// A 48 KiB tmpfs mounted over `dir` while the object lives (root only).
class SmallTmpfs {
 public:
  explicit SmallTmpfs(std::string dir) : dir_(std::move(dir)) {
    // A constructor cannot return the failure, so it is kept in a flag: without root the mount is
    // refused, and the test must ask mounted() before it relies on the small disk.
    mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=48k,mode=0755") == 0;
  }
  ~SmallTmpfs() {
    // MNT_DETACH takes the mount out of the tree at once, even if something in it is still open,
    // so that cleaning up does not fail as busy.
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  // A copy would unmount the same folder a second time.
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// While the object lives, this process cannot make a file longer than
// `bytes`: a write past it fails with EFBIG (SIGXFSZ is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // export can report.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without special rights.
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    // A soft limit above the hard one is not allowed, so that case is left unset and shows up in
    // set().
    set_ = bytes <= old_.rlim_max && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    // The limit is lifted before the handler returns; in the other order a long write in between
    // could kill the process.
    if (set_) ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool set() const { return set_; }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
  bool set_ = false;
};

// The export under `out` stopped with a write error ending in `reason`, and
// left only complete files: each is its golden copy, part of the tree is
// missing, and no temporary file is anywhere.
void expectOnlyCompleteFiles(const std::string& out, const parlora::Result<Result>& result,
                             std::string_view reason) {
  // ASSERT returns from the current function only, and needs it to return void. It must come
  // first, because error() below has a meaning only for a failed result.
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().text().starts_with("write " + out + "/Acme_Pte._Ltd/")) << result.error().text();
  EXPECT_TRUE(result.error().text().ends_with(reason)) << result.error().text();
  const auto golden =
      exportkit::readTree(std::string(PARLORA_SOURCE_DIR) + "/tests/golden/dump/company/tree");
  const auto files = exportkit::readTree(out + "/Acme_Pte._Ltd");
  EXPECT_TRUE(files.contains("company.yml"));
  // Fewer files than the golden tree shows that the export did stop early. The loop then compares
  // contents, so a file cut short counts as a failure rather than as a missing one.
  EXPECT_LT(files.size(), golden.size());
  for (const auto& [rel, data] : files) {
    auto it = golden.find(rel);
    ASSERT_NE(it, golden.end()) << "unexpected file " << rel;
    EXPECT_EQ(data, it->second) << "incomplete file " << rel;
  }
  for (const std::string& line : exportkit::listTree(out)) {
    // Looks for names starting with a dot, the form this check takes temporary files to have. "/."
    // finds them inside folders, and character 5, the first after the mode and its space, finds
    // them at the top.
    EXPECT_EQ(line.find("/."), std::string::npos) << line;
    EXPECT_NE(line[5], '.') << line;
  }
}

#endif

TEST(Run, AFullDiskLeavesOnlyCompleteFiles) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a tmpfs mounted in a mount namespace (Linux only)";
#else
  CompanyServer fake;
  client::Client c = fake.client();
  testkit::TempDir tmp;
  const std::string out = (tmp.path() / "disk").string();
  fs::create_directory(out);
  // Declared after tmp and so destroyed before it: the disk is unmounted before the temporary
  // folder goes.
  SmallTmpfs disk(out);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root); the file size test stands in";
  const auto result = dump::Run(c, out, Options{});
  expectOnlyCompleteFiles(out, result, ": No space left on device");
#endif
}

TEST(Run, AFileTooLargeLeavesOnlyCompleteFiles) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a file size limit (RLIMIT_FSIZE), which Windows lacks";
#else
  CompanyServer fake;
  client::Client c = fake.client();
  testkit::TempDir tmp;
  const std::string out = tmp.path().string();
  // Needs a starting value because the run happens in the inner block. If the run were skipped,
  // this failure would not match the expected text.
  parlora::Result<Result> result = fail("not run");
  {
    // Every file of the tree but the CSV of the 100 records (2090 bytes) fits.
    FileSizeLimit limit(2048);
    if (!limit.set()) GTEST_SKIP() << "cannot lower RLIMIT_FSIZE";
    result = dump::Run(c, out, Options{});
  }
  // The limit ended with the block, so messages that the test framework writes to a file are not
  // bound by it.
  expectOnlyCompleteFiles(out, result, ": File too large");
  // The CSV has 2090 bytes against a limit of 2048, so it is the file that fails. The error names
  // the final path, not a temporary one.
  EXPECT_EQ(result.error().text(),
            testkit::nativePath("write " + out + "/Acme_Pte._Ltd/records/Leads_2/Leads_items.csv: File too large"));
  EXPECT_TRUE(fs::exists(out + "/Acme_Pte._Ltd/records/Leads_2/collection.yml"));
#endif
}

// ---- Long names ----

TEST(Run, NamesOf300CharactersExportWithinTheNameLimit) {
  // Common file systems allow 255 bytes in a name, so none of these could be used whole.
  const std::string company(300, 'p'), agent(300, 'a'), fn(300, 'f'), col(300, 'c'),
      phone = "+" + std::string(300, '6');
  CompanyServer fake;
  auto& s = fake.server();
  s.on("GET", "/rest-api/profile", Reply::data(R"({"companies":{"name":")" + company + R"("}})"));
  // Only the request without a query returns the agent; the draft and archived lists are empty.
  s.on("GET", "/rest-api/agents", [agent](const testkit::RecordedRequest& r) {
    return Reply::data(r.query.empty() ? R"([{"id":"a1","name":")" + agent + R"("}])" : "[]");
  });
  // The handler is in capitals and must still produce a script file, as the code files expected
  // below show.
  const std::string function =
      R"({"name":")" + fn + R"(","handler":"CODE","code":"x","company_agents":[{"id":"a1"}]})";
  // The same function twice, so the cut names collide and the second must get its number.
  s.on("GET", "/rest-api/agent-functions", Reply::data("[" + function + "," + function + "]"));
  s.on("GET", "/rest-api/collections",
       Reply::data(R"([{"id":"c-1","name":")" + col + R"("},{"id":"c-3","name":")" + col + R"("}])"));
  s.on("GET", "/rest-api/accounts", Reply::data(R"([{"id":"x","phone_number":")" + phone + R"("}])"));
  client::Client c = fake.client();
  testkit::TempDir tmp;
  auto result = dump::Run(c, tmp.path().string(), Options{});
  ASSERT_TRUE(result) << result.error().text();

  // Suffixes such as _2_code.js and _items.csv are added after the cut, so kMaxSafeNameBytes has
  // to stay far enough below the file system's limit to leave them room.
  const auto cut = [](char ch) { return std::string(kMaxSafeNameBytes, ch); };
  EXPECT_EQ(result->RootPath, testkit::nativePath(tmp.path().string() + "/" + cut('p')));
  const std::string a = "agents/" + cut('a') + "/", f = a + "functions/" + cut('f');
  const std::string c1 = "records/" + cut('c') + "/", c2 = "records/" + cut('c') + "_2/";
  std::vector<std::string> paths;
  for (const std::string& line : exportkit::listTree(result->RootPath)) paths.push_back(line.substr(5));
  // Sorted by bytes: the dot of .yml comes before the underscore, and _2 before _code. The phone
  // file is made of sixes only, so the plus sign is removed before the name is cut.
  EXPECT_EQ(paths,
            (std::vector<std::string>{
                "agents/", a, a + "agent.yml", a + "functions/", f + ".yml", f + "_2.yml", f + "_2_code.js",
                f + "_code.js", a + "instructions.md", "company.yml", "records/", c1,
                c1 + cut('c') + "_items.csv", c1 + "collection.yml", c2, c2 + cut('c') + "_items.csv",
                c2 + "collection.yml", "whatsapp_accounts/", "whatsapp_accounts/" + cut('6') + ".yaml"}));
}

}  // namespace
}  // namespace parlora::dump
