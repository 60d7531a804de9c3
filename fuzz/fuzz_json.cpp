// JSON reader: never crashes; what it accepts writes back to text that reads
// back to the same value, and writing is stable. Reading piece by piece with
// StreamReader ends in the same value or the same fault text, and so does
// skipping the document; a Document read of it holds the same value and
// writes the same text as the normalized value. Every kernel of the byte
// scanner finds what the byte-by-byte one finds in the input, from the
// starts near either end, over padded text and over the input as libFuzzer
// hands it (an allocation of its exact size, so the sanitizer sees a byte
// read past it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/json_scan.hpp"
#include "support/padded_buffer.hpp"

namespace {

using namespace parlora;

// The document rebuilt by a StreamReader that enters containers down to
// `levels` levels and reads deeper values whole.
Result<json::Value> walk(json::StreamReader& r, int levels) {
  Result<char> c = r.peek();
  if (!c) return fail(c.error());
  if (levels == 0 || (*c != '{' && *c != '[')) return r.value();
  if (Status s = r.enter(); !s) return fail(s.error());
  json::Value out = *c == '{' ? json::Value(json::Object{}) : json::Value(json::Array{});
  while (true) {
    if (out.isObject()) {
      Result<std::optional<std::string>> key = r.nextKey();
      if (!key) return fail(key.error());
      if (!*key) return out;
      Result<json::Value> v = walk(r, levels - 1);
      if (!v) return v;
      out.asObject().push_back(json::Member{std::move(**key), std::move(*v)});
    } else {
      Result<bool> more = r.nextElement();
      if (!more) return fail(more.error());
      if (!*more) return out;
      Result<json::Value> v = walk(r, levels - 1);
      if (!v) return v;
      out.asArray().push_back(std::move(*v));
    }
  }
}

void checkStreamReader(const buffer::PaddedBuffer& text, const Result<json::Value>& whole) {
  json::StreamReader r(text);
  Result<json::Value> v = walk(r, 2);
  if (v) {
    if (Status s = r.end(); !s) v = fail(s.error());
  }
  if (v.has_value() != whole.has_value()) std::abort();
  if (!whole) {
    if (v.error().text() != whole.error().text()) std::abort();
    return;
  }
  if (*json::toCompact(*v) != *json::toCompact(*whole)) std::abort();
}

void checkDocument(const buffer::PaddedBuffer& text, const Result<json::Value>& whole) {
  json::StreamReader skipping(text);
  Status skipped = skipping.skip();
  if (skipped) skipped = skipping.end();
  if (skipped.has_value() != whole.has_value()) std::abort();
  if (!whole && skipped.error().text() != whole.error().text()) std::abort();

  json::Document doc;
  Status read = doc.read(text);
  if (read.has_value() != whole.has_value()) std::abort();
  if (!whole) {
    if (read.error().text() != whole.error().text()) std::abort();
    return;
  }
  if (*json::toCompact(json::toValue(doc.root())) != *json::toCompact(*whole)) std::abort();
  json::Value sorted = *whole;
  json::normalize(sorted);
  for (json::Writer::Style style : {json::Writer::Style::compact, json::Writer::Style::indented}) {
    std::string fromDocument, fromValue;
    json::Writer(fromDocument, style).value(doc.root());
    json::Writer(fromValue, style).value(sorted);
    if (fromDocument != fromValue) std::abort();
  }
}

template <class Kernel, json::scan::Stops S>
void checkScanner(const char* exact, const buffer::PaddedBuffer& padded) {
  const size_t n = padded.size();
  for (size_t i = 0; i <= n; ++i) {
    if (i == 128 && n > 256) i = n - 128;
    const size_t want = json::scan::bytewise<S>(exact, i, n);
    if (json::scan::run<Kernel, S>(exact, i, n) != want) std::abort();
    if (json::scan::runPadded<Kernel, S>(padded.data(), i) != want) std::abort();
  }
}

template <class Kernel>
void checkScanner(const char* exact, const buffer::PaddedBuffer& padded) {
  checkScanner<Kernel, json::scan::Stops::reading>(exact, padded);
  checkScanner<Kernel, json::scan::Stops::writing>(exact, padded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const buffer::PaddedBuffer padded(text);
  checkScanner<json::scan::Swar>(text.data(), padded);
  if constexpr (!std::is_same_v<json::scan::Fast, json::scan::Swar>) {
    checkScanner<json::scan::Fast>(text.data(), padded);
  }

  auto v = json::parse(text);
  checkStreamReader(padded, v);
  checkDocument(padded, v);
  if (!v) return 0;
  json::normalize(*v);
  auto once = json::toCompact(*v);
  if (!once) std::abort();  // parsed numbers are always finite
  auto again = json::parse(*once);
  if (!again) std::abort();
  json::normalize(*again);
  if (!(*again == *v)) std::abort();
  auto twice = json::toCompact(*again);
  if (!twice || *twice != *once) std::abort();
  auto indented = json::toIndented(*v);
  if (!indented || !json::parse(*indented)) std::abort();
  return 0;
}
