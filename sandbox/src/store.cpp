/*
 * Loads, checks and saves the whole state as one JSON value. Loading picks a single source; a seed
 * has its day placeholders replaced first, and then both kinds of text go through parseState, so
 * the same checks apply to each. The checks run from the outside in: member types and ids, then
 * references between lists, then decoding into the client's records, and the later ones rely on
 * what the earlier ones have established. Saving goes through a temporary file that takes the
 * target's name only when its content is on disk.
 */
#include "store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "client/records.hpp"
#include "objects.hpp"
#include "platform/posix/fd.hpp"
#include "support/text.hpp"

// Declared outside the namespace so that the names refer to global symbols. The array type carries
// no length here, which is why the size is a symbol of its own.
extern const unsigned char kParloraDemoSeed[];
extern const unsigned long kParloraDemoSeedSize;

namespace parlora::sandbox {

namespace fs = std::filesystem;

namespace {

// The members that checkState requires to be arrays of objects with ids. A list missing here would
// reach the reference checks without that guarantee.
constexpr std::string_view kLists[] = {"accounts",   "chats",          "chat_bundles", "messages",
                                       "schedules",  "scheduled_messages", "agents", "agent_functions",
                                       "collections", "records"};

Result<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("open " + path.string() + ": " + std::strerror(errno));
  std::ostringstream buf;
  buf << in.rdbuf();
  // Only a real read error counts. An empty file merely sets the fail bit of `buf` and comes back
  // as an empty string.
  if (in.bad()) return fail("read " + path.string() + ": " + std::strerror(errno));
  return buf.str();
}

// One "{{today...}}" placeholder at the start of `s`: its length and day shift.
std::optional<std::pair<size_t, int>> placeholderAt(std::string_view s) {
  // For "{{today+3}}" the opening is 7 characters long and "}}" is found at 9, so the shift is
  // "+3" and the result is length 11 and 3 days. A sign without digits, digits without a sign or a
  // missing "}}" gives nullopt, and the text then stays as written.
  constexpr std::string_view open = "{{today";
  if (!s.starts_with(open)) return std::nullopt;
  size_t close = s.find("}}", open.size());
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view shift = s.substr(open.size(), close - open.size());
  int days = 0;
  if (!shift.empty()) {
    if (shift.size() < 2 || (shift[0] != '+' && shift[0] != '-')) return std::nullopt;
    for (char c : shift.substr(1)) {
      // The limit is tested before the next digit is added, so `days` never exceeds 100000 * 10 +
      // 9 and cannot overflow an int.
      if (c < '0' || c > '9' || days > 100000) return std::nullopt;
      days = days * 10 + (c - '0');
    }
    if (shift[0] == '-') days = -days;
  }
  return std::pair{close + 2, days};
}

// Copies one character at a time until a placeholder starts at `i`, then skips its full length.
// Inserted dates go straight to `out` and are not scanned again.
std::string resolveText(std::string_view s, Day today) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (auto p = placeholderAt(s.substr(i))) {
      out += dayText(today + std::chrono::days{p->second});
      i += p->first;
    } else {
      out += s[i++];
    }
  }
  return out;
}

std::string where(std::string_view list, size_t i) { return std::string(list) + "[" + std::to_string(i) + "]"; }

// Every element an object with a non-empty string id, no id twice.
Status checkIds(const json::Value& state, std::string_view list) {
  const json::Value* v = state.find(list);
  if (!v || !v->isArray()) return fail("\"" + std::string(list) + "\" must be an array");
  std::set<std::string> seen;
  for (size_t i = 0; i < v->asArray().size(); ++i) {
    const json::Value& e = v->asArray()[i];
    if (!e.isObject()) return fail(where(list, i) + " must be an object");
    std::string id = textOf(e, "id");
    if (id.empty()) return fail(where(list, i) + " has no id");
    if (!seen.insert(id).second) return fail(where(list, i) + ": id " + text::quote(id) + " is used twice");
  }
  return {};
}

// Member `key` of every element of `list` names an element of `target`.
Status checkRefs(const json::Value& state, std::string_view list, std::string_view key, std::string_view target,
                 bool optional = false) {
  const json::Array& items = listOf(state, list);
  for (size_t i = 0; i < items.size(); ++i) {
    const json::Value* ref = items[i].find(key);
    if (optional && (!ref || ref->isNull())) continue;
    // A missing reference or one of another type becomes "", which no element can match because
    // checkIds has refused empty ids.
    std::string id = ref && ref->isString() ? ref->asString() : "";
    if (!findById(listOf(state, target), id)) {
      return fail(where(list, i) + ": " + std::string(key) + " " + text::quote(id) + " names no element of " +
                  std::string(target));
    }
  }
  return {};
}

// An empty "chats" array passes, but a missing one is an error, unlike the optional links in
// checkFunctionLinks.
Status checkBundles(const json::Value& state) {
  const json::Array& bundles = listOf(state, "chat_bundles");
  for (size_t i = 0; i < bundles.size(); ++i) {
    const json::Value* chats = bundles[i].find("chats");
    if (!chats || !chats->isArray()) return fail(where("chat_bundles", i) + ": chats must be an array");
    for (const json::Value& c : chats->asArray()) {
      if (!c.isString() || !findById(listOf(state, "chats"), c.asString())) {
        return fail(where("chat_bundles", i) + ": chats must hold ids of chats");
      }
    }
  }
  return {};
}

// A function without "company_agents", or with null there, is linked to no agent and passes. Only
// the id of a link is looked up; its name is not compared with the agent's.
Status checkFunctionLinks(const json::Value& state) {
  const json::Array& functions = listOf(state, "agent_functions");
  for (size_t i = 0; i < functions.size(); ++i) {
    const json::Value* links = functions[i].find("company_agents");
    if (!links || links->isNull()) continue;
    if (!links->isArray()) return fail(where("agent_functions", i) + ": company_agents must be an array");
    for (const json::Value& link : links->asArray()) {
      if (!findById(listOf(state, "agents"), textOf(link, "id"))) {
        return fail(where("agent_functions", i) + ": company_agents names an unknown agent");
      }
    }
  }
  return {};
}

// Decodes the member into a value that is then dropped: only whether the client can read it
// matters.
template <class R>
Status readsAs(const json::Value& state, std::string_view key) {
  R out{};
  const json::Value* v = state.find(key);
  if (!v) return fail("\"" + std::string(key) + "\" is missing");
  if (auto st = client::decode(*v, out); !st) return fail(Error::wrap(std::string(key) + ": ", st.error()));
  return {};
}

Status checkRecordShapes(const json::Value& state) {
  using namespace client;
  // The braced list is built in full before the loop starts, so every member is decoded even when
  // the first one fails. The order of the list decides which error is reported.
  for (Status st : {readsAs<Profile>(state, "profile"), readsAs<Settings>(state, "settings"),
                    readsAs<std::vector<Account>>(state, "accounts"), readsAs<std::vector<Chat>>(state, "chats"),
                    readsAs<std::vector<ScheduleBundle>>(state, "chat_bundles"),
                    readsAs<std::vector<Message>>(state, "messages"),
                    readsAs<std::vector<Schedule>>(state, "schedules"),
                    readsAs<std::vector<ScheduledMessage>>(state, "scheduled_messages"),
                    readsAs<std::vector<Agent>>(state, "agents"),
                    readsAs<std::vector<AgentFunction>>(state, "agent_functions"),
                    readsAs<std::vector<Collection>>(state, "collections"),
                    readsAs<std::vector<DataRecord>>(state, "records")}) {
    if (!st) return st;
  }
  return {};
}

Status checkState(const json::Value& state) {
  if (!state.isObject()) return fail("the state must be a JSON object");
  if (textOf(state, "company_id").empty()) return fail("\"company_id\" must be a non-empty string");
  for (std::string_view key : {"profile", "settings"}) {
    const json::Value* v = state.find(key);
    if (!v || !v->isObject()) return fail("\"" + std::string(key) + "\" must be an object");
  }
  // This has to come before the reference checks, which call find on the elements and look up ids
  // without testing the elements' types again.
  for (std::string_view list : kLists) {
    PARLORA_TRY(checkIds(state, list));
  }
  for (Status st : {checkRefs(state, "chats", "account_id", "accounts"),
                    checkRefs(state, "messages", "account_id", "accounts"),
                    checkRefs(state, "messages", "chat_id", "chats"),
                    checkRefs(state, "records", "collection_id", "collections"), checkBundles(state),
                    checkFunctionLinks(state)}) {
    if (!st) return st;
  }
  return checkRecordShapes(state);
}

// A rename changes the folder, not the file, so the folder needs its own fsync for the new name to
// survive a power failure.
Status syncFolder(const fs::path& dir) {
  auto fd = posix::openFile(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!fd) return fail(Error::wrap("open " + dir.string() + ": ", fd.error()));
  if (::fsync(fd->get()) != 0) return fail("sync " + dir.string() + ": " + std::strerror(errno));
  return {};
}

}  // namespace

std::string_view embeddedSeed() {
  return {reinterpret_cast<const char*>(kParloraDemoSeed), static_cast<size_t>(kParloraDemoSeedSize)};
}

// Walks arrays and objects recursively and changes string values in place; the names of object
// members are left alone.
void resolveDayPlaceholders(json::Value& v, Day today) {
  if (v.isString()) {
    if (v.asString().find("{{today") != std::string::npos) v = json::Value(resolveText(v.asString(), today));
  } else if (v.isArray()) {
    for (json::Value& e : v.asArray()) resolveDayPlaceholders(e, today);
  } else if (v.isObject()) {
    for (json::Member& m : v.asObject()) resolveDayPlaceholders(m.value, today);
  }
}

Result<json::Value> parseState(std::string_view text) {
  PARLORA_TRY_ASSIGN(auto parsed, json::parse(text));
  // Normalizing comes first so that the checks see the same value that is returned.
  json::normalize(parsed);
  PARLORA_TRY(checkState(parsed));
  return parsed;
}

Result<json::Value> loadState(const StateSource& source, Day today) {
  std::error_code ec;
  // An existing state file wins over any seed, and a fault in it is an error rather than a reason
  // to fall back to the seed. Its text gets no placeholder resolution.
  if (source.stateFile && fs::exists(*source.stateFile, ec)) {
    PARLORA_TRY_ASSIGN(auto text, readFile(*source.stateFile));
    auto state = parseState(text);
    if (!state) return fail(Error::wrap("state file " + source.stateFile->string() + ": ", state.error()));
    return state;
  }
  std::string seedText;
  std::string seedName = "built-in seed";
  if (source.seedFile) {
    PARLORA_TRY_ASSIGN(auto text, readFile(*source.seedFile));
    seedText = std::move(text);
    seedName = "seed " + source.seedFile->string();
  } else {
    seedText = std::string(embeddedSeed());
  }
  auto parsed = json::parse(seedText);
  if (!parsed) return fail(Error::wrap(seedName + ": ", parsed.error()));
  resolveDayPlaceholders(*parsed, today);
  // The resolved seed is turned back into text so that it passes through parseState just like a
  // state file. Resolving must come earlier, or the checks would see placeholders where dates
  // belong.
  PARLORA_TRY_ASSIGN(auto text, json::toCompact(*parsed));
  auto state = parseState(text);
  if (!state) return fail(Error::wrap(seedName + ": ", state.error()));
  return state;
}

Status saveState(const fs::path& file, const json::Value& state) {
  PARLORA_TRY_ASSIGN(auto text, json::toIndented(state));
  text.push_back('\n');
  fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  // The temporary file sits beside the target because rename cannot cross file systems. For
  // "state.json" the template is ".state.json.tmp-XXXXXX", and mkstemp overwrites the six X's in
  // place, so `tmp` afterwards holds the real name.
  std::string tmp = (dir / ("." + file.filename().string() + ".tmp-XXXXXX")).string();
  posix::UniqueFd fd(::mkstemp(tmp.data()));
  if (!fd) return fail("create temporary file in " + dir.string() + ": " + std::strerror(errno));
  Status st = posix::writeAll(fd.get(), text);
  if (!st) st = fail(Error::wrap("write: ", st.error()));
  // Without this flush before the rename, a crash could leave the final name pointing at
  // incomplete content.
  if (st && ::fsync(fd.get()) != 0) st = fail(std::string("sync: ") + std::strerror(errno));
  // The descriptor is closed in either case, but a close error is reported only when no earlier
  // step failed, so the first cause is kept.
  if (Status closed = fd.close(); !closed && st) st = fail(Error::wrap("close: ", closed.error()));
  if (st && ::rename(tmp.c_str(), file.c_str()) != 0) {
    st = fail("rename to " + file.string() + ": " + std::strerror(errno));
  }
  // The rename has not happened on this path, so `file` still has its previous content and only
  // the temporary file is removed.
  if (!st) {
    ::unlink(tmp.c_str());
    return st;
  }
  return syncFolder(dir);
}

}  // namespace parlora::sandbox
