/*
 * Turns address texts into network-order bytes with inet_pton, one function for each family.
 */
#include "platform/ip_address.hpp"

#include <arpa/inet.h>

namespace parlora::platform {

std::optional<IPAddress> parseIPv4(const std::string& text) {
  IPAddress a{.bits = 32};
  // Only 1 means success; a malformed text gives 0.
  if (inet_pton(AF_INET, text.c_str(), a.bytes.data()) != 1) return std::nullopt;
  return a;
}

std::optional<IPAddress> parseIPv6(const std::string& text) {
  IPAddress a{.bits = 128};
  if (inet_pton(AF_INET6, text.c_str(), a.bytes.data()) != 1) return std::nullopt;
  return a;
}

}  // namespace parlora::platform
