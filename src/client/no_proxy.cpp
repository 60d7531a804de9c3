#include "client/no_proxy.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "client/url_parts.hpp"
#include "platform/ip_address.hpp"

namespace parlora::client {
namespace {

using detail::asciiLower;
using detail::portNumber;

using Address = platform::IPAddress;

std::optional<Address> parseAddress(const std::string& text) {
  if (auto a = platform::parseIPv4(text)) return a;
  return platform::parseIPv6(text);
}

// Whether the first `prefix` bits of `a` and `b` (same family) agree.
bool samePrefix(const Address& a, const Address& b, int prefix) {
  const int whole = prefix / 8;
  if (std::memcmp(a.bytes.data(), b.bytes.data(), static_cast<size_t>(whole)) != 0) return false;
  const int rest = prefix % 8;
  if (rest == 0) return true;
  const unsigned mask = (0xFFu << (8 - rest)) & 0xFFu;
  return (a.bytes[static_cast<size_t>(whole)] & mask) == (b.bytes[static_cast<size_t>(whole)] & mask);
}

// The IPv4 address that `a` is when it is one written IPv4-mapped
// (::ffff:a.b.c.d); none otherwise.
std::optional<Address> mappedIPv4(const std::optional<Address>& a) {
  if (!a || a->bits != 128) return std::nullopt;
  static constexpr std::array<unsigned char, 12> kMapped = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (!std::equal(kMapped.begin(), kMapped.end(), a->bytes.begin())) return std::nullopt;
  Address v4;
  v4.bits = 32;
  std::copy(a->bytes.begin() + 12, a->bytes.end(), v4.bytes.begin());
  return v4;
}

std::string_view trimBlanks(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// One no_proxy entry split into its host part and its port (0: any port).
// The host part of a bracketed IPv6 entry loses its brackets. Nothing when
// the port is not a number.
struct NoProxyEntry {
  std::string host;
  int port = 0;
};

std::optional<NoProxyEntry> splitEntry(const std::string& entry) {
  NoProxyEntry e;
  std::optional<std::string_view> portText;
  if (entry.front() == '[') {
    const size_t close = entry.find(']');
    if (close == std::string::npos) return std::nullopt;
    const std::string_view after = std::string_view(entry).substr(close + 1);
    e.host = entry.substr(1, close - 1);
    if (after.starts_with(":")) {
      portText = after.substr(1);
    } else {
      e.host += after;  // "" or a "/prefix"
    }
  } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
    const size_t colon = entry.find(':');
    portText = std::string_view(entry).substr(colon + 1);
    e.host = entry.substr(0, colon);
  } else {
    e.host = entry;  // a name, an IPv4 address or a bare IPv6 address
  }
  if (portText) {
    e.port = portNumber(*portText);
    if (e.port <= 0) return std::nullopt;
  }
  return e;
}

// Whether `host` (a name, or an address when `address` is set) falls under
// the host part of a no_proxy entry.
bool entryCovers(std::string_view pattern, std::string_view host, const std::optional<Address>& address) {
  if (const size_t slash = pattern.find('/'); slash != std::string_view::npos) {
    const std::optional<Address> net = parseAddress(std::string(pattern.substr(0, slash)));
    const int prefix = portNumber(pattern.substr(slash + 1));
    if (!net || !address || net->bits != address->bits || prefix < 0 || prefix > net->bits) return false;
    return samePrefix(*net, *address, prefix);
  }
  if (const std::optional<Address> literal = parseAddress(std::string(pattern))) {
    return address && literal->bits == address->bits && literal->bytes == address->bytes;
  }
  if (address) return false;
  // "*.example.com" and ".example.com" read as "example.com".
  if (pattern.starts_with("*.")) pattern.remove_prefix(1);
  if (pattern.starts_with(".")) pattern.remove_prefix(1);
  if (pattern.ends_with(".")) pattern.remove_suffix(1);
  if (pattern.empty()) return false;
  if (host == pattern) return true;
  return host.size() > pattern.size() && host.ends_with(pattern) && host[host.size() - pattern.size() - 1] == '.';
}

}  // namespace

bool noProxyMatches(std::string_view list, std::string_view host, int port) {
  return noProxyEntry(list, host, port).has_value();
}

std::optional<std::string_view> noProxyEntry(std::string_view list, std::string_view host, int port) {
  std::string bare = asciiLower(std::string(host));
  if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  if (bare.ends_with(".")) bare.pop_back();
  const std::optional<Address> address = parseAddress(bare);
  // IPv4 entries cover the same addresses written IPv4-mapped.
  const std::optional<Address> v4 = mappedIPv4(address);
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view raw = trimBlanks(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (raw.empty()) continue;
    if (raw == "*") return raw;
    const std::optional<NoProxyEntry> entry = splitEntry(asciiLower(std::string(raw)));
    if (!entry || (entry->port != 0 && entry->port != port)) continue;
    if (entryCovers(entry->host, bare, address) || (v4 && entryCovers(entry->host, bare, v4))) return raw;
  }
  return std::nullopt;
}

}  // namespace parlora::client
