/*
 * Parses the text of an IPv4 or IPv6 address into bytes with Winsock's inet_pton, starting Winsock
 * on first use.
 */
#include "platform/ip_address.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace parlora::platform {
namespace {

// Winsock wants its start-up call before any other, once per process.
void startWinsock() {
  // A local static is initialised once, even when several threads arrive together.
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

std::optional<IPAddress> parse(int family, int bits, const std::string& text) {
  startWinsock();
  IPAddress a{.bits = bits};
  // Only 1 means a valid address; malformed text (0) and an error (-1) both become nullopt.
  if (inet_pton(family, text.c_str(), a.bytes.data()) != 1) return std::nullopt;
  return a;
}

}  // namespace

std::optional<IPAddress> parseIPv4(const std::string& text) { return parse(AF_INET, 32, text); }

std::optional<IPAddress> parseIPv6(const std::string& text) { return parse(AF_INET6, 128, text); }

}  // namespace parlora::platform
