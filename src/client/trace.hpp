// The trace of HTTP exchanges that PARLORA_DEBUG asks for: lines for a sink
// (the front end writes them on standard error), with every secret hidden.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace parlora::client {

// Takes one line of a trace, without its line break.
using TraceSink = std::function<void(std::string_view line)>;

// How much of a body, and of any one line, a trace shows.
inline constexpr size_t kTracePreviewBytes = 1024;

// What a trace writes for a secret.
inline constexpr std::string_view kHidden = "[hidden]";

// The lines of one exchange. Every line goes out with its prefix ("* " for
// what the client does, "> " for the request, "< " for the response) and
// with each secret it was told of replaced by "[hidden]", in the forms a
// secret takes in a request: as it is, escaped in a JSON string, escaped in
// a URL, and as the base64 of "user:password".
class Trace {
 public:
  explicit Trace(TraceSink sink) : sink_(std::move(sink)) {}

  // Hides `secret` (when not empty) from every later line.
  void addSecret(std::string_view secret);
  // Hides both and the base64 of "user:password" (HTTP basic credentials).
  void addCredentials(std::string_view user, std::string_view password);

  // One line; longer text is cut after kTracePreviewBytes, between
  // characters.
  void line(std::string_view prefix, std::string_view text) const;
  // Header lines as libcurl sends or receives them (CR LF ends each; empty
  // lines are left out). The value of Authorization and Proxy-Authorization
  // becomes its scheme and "[hidden]".
  void headers(std::string_view prefix, std::string_view block) const;
  // A body of `size` bytes: its size, then the first kTracePreviewBytes of
  // `shown` (what stands for it: the body itself or a shorter form), line
  // by line.
  void body(std::string_view prefix, std::string_view shown, size_t size) const;

  // `text` up to `limit` bytes (cut between characters) with secrets
  // hidden; a secret that begins before the cut is hidden whole.
  std::string hidden(std::string_view text, size_t limit) const;

 private:
  TraceSink sink_;
  std::vector<std::string> secrets_;  // longest first
};

}  // namespace parlora::client
