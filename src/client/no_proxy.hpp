// The no_proxy list: which request hosts go to the server directly although
// a proxy is set.
#pragma once

#include <optional>
#include <string_view>

namespace parlora::client {

// Whether the no_proxy list `list` exempts a request to `host` (lower case,
// IPv6 literals in brackets) on `port` from the proxy. Entries are separated
// by commas, blanks around them ignored, letter case too: `*` exempts every
// host; a name (a leading "." or "*." changes nothing) exempts itself and
// its subdomains; an IPv4 or IPv6 address (IPv6 optionally in brackets) or a
// CIDR range exempts address hosts inside it, an IPv4 one also the same
// addresses written IPv4-mapped ([::ffff:10.1.2.3]); `:port` after a name,
// an IPv4 address or a bracketed IPv6 address limits the entry to that port.
bool noProxyMatches(std::string_view list, std::string_view host, int port);
// The same, giving the first entry that exempts the request as written in
// `list` (blanks around it removed), or none.
std::optional<std::string_view> noProxyEntry(std::string_view list, std::string_view host, int port);

}  // namespace parlora::client
