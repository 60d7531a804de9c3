/*
 * Gathers the endpoint groups into one route table and supplies the checks and list helpers that
 * handlers share. A failed check comes back as a Failure inside Checked, which handlers pass on to
 * their caller. The opt... readers treat an absent member and a null one alike, as nullopt, and
 * refuse a wrong type. List handlers chain pageSize, a sort, firstN and pageMeta.
 */
#include "routes.hpp"

#include <algorithm>
#include <charconv>

#include "objects.hpp"
#include "support/text.hpp"

namespace parlora::sandbox {

const std::string* Request::param(std::string_view name) const {
  // Searches from the back so that the last of several equal names wins: "?status=a&status=b"
  // gives "b".
  for (auto it = query.rbegin(); it != query.rend(); ++it) {
    if (it->first == name) return &it->second;
  }
  return nullptr;
}

Unexpected<Failure> invalid(std::string message) {
  return parlora::unexpected(Failure{400, "validation_error", std::move(message)});
}

Unexpected<Failure> notFound(std::string message) {
  return parlora::unexpected(Failure{404, "not_found", std::move(message)});
}

Unexpected<Failure> conflict(std::string message) {
  return parlora::unexpected(Failure{409, "conflict", std::move(message)});
}

std::vector<Route> allRoutes() {
  std::vector<Route> all;
  for (auto group : {catalogueRoutes, companyRoutes, scheduleRoutes, sendMessageRoutes, agentRoutes, dataRoutes}) {
    std::ranges::move(group(), std::back_inserter(all));
  }
  return all;
}

Checked<int> pageSize(const Request& r) {
  const std::string* p = r.param("pagesize");
  if (!p) return kMaxPageSize;
  int n = 0;
  auto [end, ec] = std::from_chars(p->data(), p->data() + p->size(), n);
  // The comparison with `end` refuses trailing text such as "10x"; an overflowing number is caught
  // through `ec`.
  if (p->empty() || ec != std::errc() || end != p->data() + p->size() || n < 1 || n > kMaxPageSize) {
    return invalid("pagesize must be an integer from 1 to 100");
  }
  return n;
}

json::Array newestFirst(json::Array list, std::string_view key) {
  // Reversing first puts later additions ahead, and the stable sort keeps that order for equal
  // times. With A at 09:00 and then B and C at 10:00, the result is C, B, A. Comparing as text
  // works because ISO-8601 UTC times of equal width sort by time.
  std::ranges::reverse(list);
  std::ranges::stable_sort(list, [&](const json::Value& a, const json::Value& b) { return textOf(a, key) > textOf(b, key); });
  return list;
}

json::Array firstN(json::Array list, int n) {
  // `n` must not be negative, as the cast would make it huge; pageSize ensures at least 1.
  if (list.size() > static_cast<size_t>(n)) list.resize(static_cast<size_t>(n));
  return list;
}

json::Value pageMeta(int pagesize, size_t count) {
  return makeObject({{"count", json::Value::integer(static_cast<int64_t>(count))},
                     {"pagesize", json::Value::integer(pagesize)}});
}

Checked<void> onlyMembers(const json::Value& body, std::span<const std::string_view> allowed) {
  // `body` must already be a JSON object.
  for (const json::Member& m : body.asObject()) {
    if (std::ranges::find(allowed, m.key) == allowed.end()) {
      return invalid("unknown or read-only field: " + m.key);
    }
  }
  return {};
}

Checked<std::optional<std::string>> optText(const json::Value& body, std::string_view key) {
  const json::Value* v = body.find(key);
  if (!v || v->isNull()) return std::nullopt;
  if (!v->isString()) return invalid(std::string(key) + " must be a string");
  return v->asString();
}

Checked<std::string> requiredText(const json::Value& body, std::string_view key) {
  PARLORA_TRY_ASSIGN(auto v, optText(body, key));
  // The blank test covers absent, null and white-space-only values; a value that passes is
  // returned untrimmed.
  if (!v || text::isBlank(*v)) return invalid(std::string(key) + " is required");
  return *v;
}

Checked<std::optional<bool>> optBool(const json::Value& body, std::string_view key) {
  const json::Value* v = body.find(key);
  if (!v || v->isNull()) return std::nullopt;
  if (!v->isBool()) return invalid(std::string(key) + " must be true or false");
  return v->asBool();
}

Checked<std::optional<int64_t>> optInteger(const json::Value& body, std::string_view key, int64_t lo, int64_t hi) {
  const json::Value* v = body.find(key);
  if (!v || v->isNull()) return std::nullopt;
  // The order matters: the type is tested before the number is read, and isInteger before the
  // range, so 1.5 is refused rather than cut to 1.
  if (!v->isNumber() || !v->asNumber().isInteger || v->asNumber().integer < lo || v->asNumber().integer > hi) {
    return invalid(std::string(key) + " must be an integer from " + std::to_string(lo) + " to " +
                   std::to_string(hi));
  }
  return v->asNumber().integer;
}

Checked<std::optional<std::vector<std::string>>> optTextList(const json::Value& body, std::string_view key) {
  const json::Value* v = body.find(key);
  if (!v || v->isNull()) return std::nullopt;
  std::vector<std::string> out;
  if (v->isArray()) {
    for (const json::Value& e : v->asArray()) {
      if (!e.isString()) break;
      out.push_back(e.asString());
    }
    // The loop stops at the first element that is not a string, leaving `out` shorter than the
    // array, which leads to the refusal below. An empty array passes with an empty list.
    if (out.size() == v->asArray().size()) return out;
  }
  return invalid(std::string(key) + " must be an array of strings");
}

bool isBase64(std::string_view s) {
  if (s.size() % 4 != 0) return false;
  // At most two '=' count as padding. "TQ==" leaves "TQ" to check, while "====" leaves "==", which
  // the alphabet test refuses. An empty string passes.
  size_t pad = 0;
  while (pad < 2 && pad < s.size() && s[s.size() - 1 - pad] == '=') ++pad;
  for (size_t i = 0; i < s.size() - pad; ++i) {
    char c = s[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (!ok) return false;
  }
  return true;
}

bool containsFold(std::string_view haystack, std::string_view needle) {
  return text::toLower(haystack).find(text::toLower(needle)) != std::string::npos;
}

size_t codePointCount(std::string_view s) {
  size_t n = 0;
  // Advances by the byte length of the code point at `i`, so this needs a `len` of at least 1 to
  // finish.
  for (size_t i = 0; i < s.size(); ++n) i += static_cast<size_t>(text::decodeCodePoint(s, i).len);
  return n;
}

json::Value textArray(const std::vector<std::string>& items) {
  json::Array out;
  for (const std::string& s : items) out.emplace_back(s);
  return out;
}

}  // namespace parlora::sandbox
