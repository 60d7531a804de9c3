#include "export_fixture.hpp"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include "platform/windows/wide.hpp"
#endif

namespace parlora::dump::exportkit {
namespace {

namespace fs = std::filesystem;
using testkit::RecordedRequest;
using testkit::Reply;

const char* kProfile = R"({"first_name":"Ann","last_name":null,"email":"ann@acme.test",
  "companies":{"name":"  Acme Pte. Ltd. ","email":"hello@acme.test","phone":"+6561234567",
               "website":"https://acme.test","country":null}})";

const char* kSettings = R"({"id":"set-1","activate_agent_on_new_conversation":true,
  "activate_agent_on_new_message":false,"activate_mode":"auto","keep_chats_unread":false,
  "complex_ui_enabled":true,"start_command":"/start","draft_command":"#draft","pause_command":null,
  "stop_command":"yes","refresh_command":null,"unknown_member":"dropped"})";

// Two agents named Support; Sales in the plain and the archived list; a
// blank-named draft; a name with a slash.
const char* kPlainAgents = R"([
  {"id":"ag-1","name":"Support","description":"Front line","system_instructions":"Be kind.\nAlways answer.\n",
   "status":"active","enabled":true,"is_default":true,"web_search_enabled":false,"companies":"co-1",
   "date_created":"2024-01-31T10:00:00Z","date_updated":null,
   "company_agent_functions":[{"id":"f-1","name":"lookup"},{"id":"f-x","name":"ghost"},{"id":"f-1","name":"lookup"}]},
  {"id":"ag-2","name":"Sales","description":"current copy","system_instructions":null,"status":"active",
   "enabled":true,"is_default":false,"web_search_enabled":null,"date_created":null,"date_updated":null,
   "company_agent_functions":null},
  {"id":"ag-6","name":"Support","description":null,"system_instructions":"","status":"active","enabled":false,
   "is_default":null,"web_search_enabled":null,"date_created":null,"date_updated":null,
   "company_agent_functions":[]}])";
const char* kDraftAgents = R"([
  {"id":"ag-3","name":"  ","description":"no name yet","system_instructions":"  starts with spaces","status":"draft",
   "enabled":null,"is_default":null,"web_search_enabled":null,"date_created":"2024-1-5","date_updated":null,
   "company_agent_functions":[]}])";
const char* kArchivedAgents = R"([
  {"id":"ag-2","name":"Sales","description":"archived copy","system_instructions":"Sell.","status":"archived",
   "enabled":false,"is_default":false,"web_search_enabled":true,"date_created":"2023-05-01","date_updated":"2024-02-01",
   "company_agent_functions":[]},
  {"id":"ag-4","name":"Ops/Night Shift","description":null,"system_instructions":null,"status":"archived",
   "enabled":null,"is_default":null,"web_search_enabled":null,"date_created":null,"date_updated":null,
   "company_agent_functions":null}])";

// Shared, numbered, code-handled (three spellings), linked twice to one
// agent, and unlinked functions.
const char* kFunctions = R"([
  {"id":"f-1","name":"lookup","title":"Look up","description":"Finds a customer","schema_definition":
     {"type":"object","properties":{"phone":{"type":"string","pattern":"^\\+[0-9]+$"}},"required":["phone"]},
   "handler":" code ","handover_to_human":false,"notify_company_email":null,"url":null,"http_method":null,
   "code":"export default (args) => {\n  return args.phone;\n};\n","status":"active","companies":"co-1","sort":1,
   "date_created":"2024-01-31","date_updated":null,"company_agents":[{"id":"ag-1","name":"Support"},{"id":"ag-2"}]},
  {"id":"f-2","name":"lookup","title":null,"description":null,"schema_definition":null,"handler":"Code",
   "handover_to_human":null,"notify_company_email":null,"url":null,"http_method":null,"code":null,"status":null,
   "sort":null,"date_created":null,"date_updated":null,"company_agents":[{"id":"ag-1"}]},
  {"id":"f-3","name":"notify","title":"Notify","description":"Calls a hook","schema_definition":
     {"type":"object","properties":{"to":{"type":"string","maxLength":1000000},"retries":{"type":"integer","default":3},
      "ratio":{"type":"number","default":0.25}},"required":["to"],"additionalProperties":false},
   "handler":"webhook","handover_to_human":true,"notify_company_email":true,"url":"https://hooks.acme.test/notify?x=1",
   "http_method":"POST","code":null,"status":"active","sort":2.5,"date_created":null,"date_updated":null,
   "company_agents":[{"id":"ag-3"},{"id":"ag-3"}]},
  {"id":"f-4","name":"orphan","title":null,"description":null,"schema_definition":{},"handler":"CODE",
   "handover_to_human":null,"notify_company_email":null,"url":null,"http_method":null,"code":"x","status":null,
   "sort":null,"date_created":null,"date_updated":null,"company_agents":[]},
  {"id":"f-5","name":null,"title":null,"description":null,"schema_definition":["a",1,true,null],"handler":null,
   "handover_to_human":null,"notify_company_email":null,"url":null,"http_method":null,"code":"print('hi')\n",
   "status":null,"sort":"on","date_created":null,"date_updated":null,"company_agents":[{"id":"ag-999"}]},
  {"id":"f-6","name":"  ","title":null,"description":null,"schema_definition":null,"handler":"code",
   "handover_to_human":null,"notify_company_email":null,"url":null,"http_method":null,"code":null,"status":null,
   "sort":null,"date_created":null,"date_updated":null,"company_agents":null}])";

// Two collections named Leads, and one without a name.
const char* kCollections = R"([
  {"id":"c-1","name":" Leads ","description":"Inbound leads","schema":{"type":"object","properties":
     {"score":{"type":"number"},"email":{"type":"string"}}},"sortable_fields":["name","date_created"],
   "status":"active","date_created":"2024-01-31 10:00:00","date_updated":null},
  {"id":"c-2","name":"Leads","description":null,"schema":null,"sortable_fields":[],"status":null,
   "date_created":null,"date_updated":null},
  {"id":"c-3","name":null,"description":null,"schema":null,"sortable_fields":null,"status":null,
   "date_created":null,"date_updated":null}])";

const char* kLeadRecords = R"([
  {"id":"r1","name":"Alice","status":"new","email":"alice@acme.test","notes":"line 1\nline 2","score":3,
   "big":1e21,"tiny":0.00001,"meta":{"b":1,"a":"<x>"},"tags":["vip","x,y"],"empty":null,"quote":"say \"hi\"",
   "date_created":"2024-01-31"},
  {"id":"r2","title":" padded","extra":true,"collection_id":"c-1","score":1234567.5,"name":""}])";

std::string hundredRecords() {
  std::string out = "[";
  for (int i = 1; i <= 100; ++i) {
    if (i > 1) out += ",";
    out += R"({"id":"lead-)" + std::to_string(i) + R"(","name":"Lead )" + std::to_string(i) +
           R"(","score":)" + std::to_string(i) + ".5}";
  }
  return out + "]";
}

// Phone numbers with '+', one twice; one missing and one blank.
const char* kAccounts = R"([
  {"id":"acc-1","phone_number":"+6591234567","name":"Main","connection_status":"open","is_active":true,
   "schedule_enabled":true,"schedule_days":["mon","tue"],"schedule_on_time":"09:00","schedule_off_time":"18:00",
   "schedule_variance":5,"schedule_timezone":"Asia/Singapore"},
  {"id":"acc-2","phone_number":" +6591234567 ","name":"Backup","connection_status":null,"is_active":false,
   "schedule_enabled":null,"schedule_days":[],"schedule_on_time":null,"schedule_off_time":null,
   "schedule_variance":null,"schedule_timezone":null},
  {"id":"acc-3","phone_number":null,"name":null,"connection_status":null,"is_active":false,
   "schedule_enabled":null,"schedule_days":null,"schedule_on_time":null,"schedule_off_time":null,
   "schedule_variance":null,"schedule_timezone":null},
  {"id":"acc/4","phone_number":"  ","name":"true","connection_status":"close","is_active":true,
   "schedule_enabled":false,"schedule_days":null,"schedule_on_time":null,"schedule_off_time":null,
   "schedule_variance":-1,"schedule_timezone":null}])";


std::string octal(unsigned m) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(m));
  return buf;
}

std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << data;
}

}  // namespace

#ifdef _WIN32
// Windows has no modes: a folder counts as 0755 and a file as 0644, what
// POSIX gives them, so that the same expectations check the rest.
unsigned modeOf(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  EXPECT_FALSE(ec) << p;
  return fs::is_directory(st) ? 0755u : 0644u;
}
#else
unsigned modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777u;
}
#endif

CompanyServer::CompanyServer() {
  server_.on("GET", "/rest-api/profile", Reply::data(kProfile));
  server_.on("GET", "/rest-api/settings", Reply::data(kSettings));
  server_.on("GET", "/rest-api/agents", [](const RecordedRequest& r) {
    if (r.query.empty()) return Reply::data(kPlainAgents);
    if (r.query == "status=draft") return Reply::data(kDraftAgents);
    if (r.query == "archived=true") return Reply::data(kArchivedAgents);
    return Reply::json(R"({"success":false,"error":"bad_query"})", 400);
  });
  server_.on("GET", "/rest-api/agent-functions", Reply::data(kFunctions));
  server_.on("GET", "/rest-api/collections", Reply::data(kCollections));
  server_.on("GET", "/rest-api/collections/c-1/records", Reply::data(kLeadRecords));
  server_.on("GET", "/rest-api/collections/c-2/records", Reply::data(hundredRecords()));
  server_.on("GET", "/rest-api/collections/c-3/records", Reply::data("[]"));
  server_.on("GET", "/rest-api/accounts", Reply::data(kAccounts));
}

client::Client CompanyServer::client() {
  return client::New(server_.url(), "tok-export");
}

std::vector<std::string> CompanyServer::requestLines() const {
  std::vector<std::string> lines;
  for (const auto& r : server_.requests()) lines.push_back(r.method + " " + r.target);
  return lines;
}

#ifdef _WIN32
namespace {

// MinGW's std::filesystem reads no path longer than 260 characters: the
// wide API reads them, each folder named as the platform layer names it
// (with the long-path prefix where it needs one). Modes as modeOf gives them.
void listFolder(const std::string& dir, const std::string& rel, std::vector<std::string>& lines) {
  WIN32_FIND_DATAW found{};
  const HANDLE h = FindFirstFileW((platform::windows::widenPath(dir) + L"\\*").c_str(), &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "cannot list " << dir << " (error " << GetLastError() << ")";
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::string leaf = platform::windows::narrow(name);
    const std::string path = rel + leaf;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      lines.push_back(octal(0755u) + " " + path + "/");
      listFolder(dir + "\\" + leaf, path + "/", lines);
    } else {
      lines.push_back(octal(0644u) + " " + path);
    }
  } while (FindNextFileW(h, &found));
  FindClose(h);
}

}  // namespace
#endif

std::vector<std::string> listTree(const std::string& root) {
  std::vector<std::string> lines;
#ifdef _WIN32
  listFolder(root, "", lines);
#else
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(entry.path(), root).generic_string();
    const bool dir = entry.is_directory();
    lines.push_back(octal(modeOf(entry.path())) + " " + rel + (dir ? "/" : ""));
  }
#endif
  std::sort(lines.begin(), lines.end(),
            [](const std::string& a, const std::string& b) { return a.substr(5) < b.substr(5); });
  return lines;
}

std::map<std::string, std::string> readTree(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).generic_string()] = readFile(entry.path());
  }
  return files;
}

void expectGoldenTree(const std::string& root, const std::string& name) {
  const fs::path golden = fs::path(PARLORA_SOURCE_DIR) / "tests/golden/dump" / name;
  const std::vector<std::string> tree = listTree(root);
  const std::map<std::string, std::string> files = readTree(root);
  std::string manifest;
  for (const std::string& line : tree) manifest += line + "\n";

  const char* update = std::getenv("PARLORA_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    fs::remove_all(golden);
    writeFile(golden / "manifest.txt", manifest);
    for (const auto& [rel, data] : files) writeFile(golden / "tree" / rel, data);
    return;
  }
  ASSERT_TRUE(fs::exists(golden / "manifest.txt")) << "no golden tree " << golden
                                                   << "; run with PARLORA_UPDATE_GOLDEN=1";
  EXPECT_EQ(manifest, readFile(golden / "manifest.txt"));
  const std::map<std::string, std::string> want = readTree((golden / "tree").string());
  for (const auto& [rel, data] : want) {
    auto it = files.find(rel);
    if (it == files.end()) {
      ADD_FAILURE() << "missing file " << rel;
      continue;
    }
    EXPECT_EQ(it->second, data) << "file " << rel;
  }
  for (const auto& [rel, data] : files) {
    EXPECT_TRUE(want.contains(rel)) << "unexpected file " << rel;
  }
}

}  // namespace parlora::dump::exportkit
