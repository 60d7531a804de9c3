// IP addresses in their text forms, as the system reads them.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace parlora::platform {

struct IPAddress {
  int bits = 0;  // 32 for IPv4, 128 for IPv6
  std::array<unsigned char, 16> bytes{};  // network order; IPv4 in the first 4
};

// Dotted-quad IPv4 ("127.0.0.1"); none for anything else.
std::optional<IPAddress> parseIPv4(const std::string& text);
// IPv6 without brackets ("::1", "::ffff:127.0.0.1"); none for anything else.
std::optional<IPAddress> parseIPv6(const std::string& text);

}  // namespace parlora::platform
