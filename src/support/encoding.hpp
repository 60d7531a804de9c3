// Small encoders: base64 (RFC 4648, padded, no line breaks) and the two
// percent-escapes used in request URLs.
#pragma once

#include <string>
#include <string_view>

namespace parlora::encoding {

// Appends the base64 form of `data` to `out`.
void appendBase64(std::string& out, std::string_view data);
std::string base64(std::string_view data);
size_t base64Length(size_t n);

// One path segment: keeps ASCII letters, digits and -._~$&+:=@, escapes
// every other byte as %XX (upper-case hex).
std::string pathEscape(std::string_view s);

// A form-encoded query component: keeps letters, digits and -._~, writes a
// space as '+', every other byte as %XX.
std::string queryEscape(std::string_view s);

}  // namespace parlora::encoding
