#include "client/redact.hpp"

namespace parlora::client {
namespace {

// What ends a URL in running text.
constexpr std::string_view kWordEnds = " \t\r\n\"'<>`";

bool isSchemeChar(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The length of the "scheme://" that `url` begins with, or 0 when it does
// not begin with one (a letter, then letters, digits, '+', '-' or '.').
size_t schemeLength(std::string_view url) {
  const size_t mark = url.find("://");
  if (mark == std::string_view::npos || mark == 0) return 0;
  for (size_t i = 0; i < mark; ++i) {
    if (!isSchemeChar(url[i], i == 0)) return 0;
  }
  return mark + 3;
}

}  // namespace

std::string redactURL(std::string_view url) {
  const size_t at = url.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const size_t start = schemeLength(url);
  return std::string(url.substr(0, start)) + "xxxxx" + std::string(url.substr(at));
}

std::string redactURLs(std::string_view text) {
  std::string out;
  size_t done = 0;
  for (size_t mark = text.find("://"); mark != std::string_view::npos; mark = text.find("://", done)) {
    // The whole word around the mark: a password may hold what a scheme
    // cannot, so the word, not the scheme, says where the URL begins.
    const size_t before = text.substr(done, mark - done).find_last_of(kWordEnds);
    const size_t begin = before == std::string_view::npos ? done : done + before + 1;
    size_t end = text.find_first_of(kWordEnds, mark + 3);
    if (end == std::string_view::npos) end = text.size();
    out.append(text.substr(done, begin - done));
    out.append(redactURL(text.substr(begin, end - begin)));
    done = end;
  }
  out.append(text.substr(done));
  return out;
}

}  // namespace parlora::client
