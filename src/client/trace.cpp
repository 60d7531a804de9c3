/*
 * Turns the parts of an HTTP exchange into prefixed lines for a sink and masks the known secrets
 * on the way. Secrets have to be registered first: each is expanded into its escaped forms in one
 * list that the output methods share, and a line already sent is not masked afterwards. Headers
 * are split and then go out through line(), while a body is masked as one text before it is split.
 */
#include "client/trace.hpp"

#include <algorithm>

#include "support/encoding.hpp"
#include "support/json.hpp"

namespace parlora::client {
namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// The longest beginning of `s` of at most `max` bytes that ends between
// UTF-8 encoded characters.
size_t cutPoint(std::string_view s, size_t max) {
  if (s.size() <= max) return s.size();
  // A UTF-8 byte of the form 10xxxxxx continues a character, so the cut steps back to a byte that
  // starts one. For C3 A9 (one character) and max 1, s[1] is A9 and the cut becomes 0. The return
  // above keeps s[max] in range.
  size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

std::string jsonEscaped(std::string_view s) {
  std::string out;
  json::Writer w(out, json::Writer::Style::compact);
  w.string(s);
  return out.substr(1, out.size() - 2);
}

}  // namespace

void Trace::addSecret(std::string_view secret) {
  // hidden() depends on this: an empty entry would match at every position without advancing, and
  // its loop would not end.
  if (secret.empty()) return;
  for (std::string form : {std::string(secret), jsonEscaped(secret), encoding::queryEscape(secret),
                           encoding::pathEscape(secret)}) {
    if (std::find(secrets_.begin(), secrets_.end(), form) == secrets_.end()) secrets_.push_back(std::move(form));
  }
  // Longest first: a secret that holds another is hidden whole.
  std::stable_sort(secrets_.begin(), secrets_.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

void Trace::addCredentials(std::string_view user, std::string_view password) {
  addSecret(user);
  addSecret(password);
  if (!user.empty() || !password.empty()) addSecret(encoding::base64(std::string(user) + ":" + std::string(password)));
}

std::string Trace::hidden(std::string_view text, size_t limit) const {
  const size_t cut = cutPoint(text, limit);
  std::string out;
  out.reserve(cut);
  for (size_t i = 0; i < cut;) {
    // The search looks at the whole text, not at the part before the cut. With a cut at 1024, a
    // 20-byte secret starting at 1020 still matches, and i moves to 1040, which ends the loop. The
    // first match is also the longest, thanks to the order of secrets_.
    const auto secret = std::find_if(secrets_.begin(), secrets_.end(),
                                     [&](const std::string& s) { return text.substr(i).starts_with(s); });
    if (secret != secrets_.end()) {
      out += kHidden;
      i += secret->size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

void Trace::line(std::string_view prefix, std::string_view text) const {
  std::string out(prefix);
  out += hidden(text, kTracePreviewBytes);
  if (text.size() > kTracePreviewBytes) out += " [...]";
  sink_(out);
}

void Trace::headers(std::string_view prefix, std::string_view block) const {
  while (!block.empty()) {
    const size_t end = block.find('\n');
    std::string_view header = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
    if (header.ends_with('\r')) header.remove_suffix(1);
    if (header.empty()) continue;
    const size_t colon = header.find(':');
    const std::string_view name = header.substr(0, colon);
    if (colon != std::string_view::npos &&
        (equalsIgnoreCase(name, "Authorization") || equalsIgnoreCase(name, "Proxy-Authorization"))) {
      std::string_view value = header.substr(colon + 1);
      // For a value of blanks alone the search gives npos, which min turns into the value's size,
      // as remove_prefix must not go past the end.
      value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
      const std::string_view scheme = value.substr(0, value.find(' '));
      line(prefix, std::string(name) + ": " + std::string(scheme) + " " + std::string(kHidden));
    } else {
      line(prefix, header);
    }
  }
}

void Trace::body(std::string_view prefix, std::string_view shown, size_t size) const {
  if (size == 0) {
    line(prefix, "(no body)");
    return;
  }
  const bool cut = shown.size() > kTracePreviewBytes;
  line(prefix, "(body: " + std::to_string(size) + " bytes" +
                   (cut ? ", the first " + std::to_string(kTracePreviewBytes) + " shown)" : ")"));
  // Masking comes before the split, so a secret that holds a line break is still found. The pieces
  // then go straight to the sink.
  const std::string preview = hidden(shown, kTracePreviewBytes);
  std::string_view rest = preview;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view piece = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (piece.ends_with('\r')) piece.remove_suffix(1);
    std::string out(prefix);
    out += piece;
    sink_(out);
  }
}

}  // namespace parlora::client
