/*
 * Checks how noProxyMatches reads a no-proxy list, with one table row for each rule or edge of a
 * rule. Hosts are passed the way they stand in a URL, with IPv6 addresses in brackets, and the
 * port is passed as a number. The rows don't depend on each other.
 */
#include <gtest/gtest.h>

#include "client/no_proxy.hpp"

namespace parlora::client {
namespace {

TEST(NoProxy, EntryForms) {
  struct Case {
    const char* list;
    const char* host;
    // The port matters only when the entry names one; an entry without a port covers them all.
    int port;
    bool exempt;
  };
  const Case cases[] = {
      {"*", "api.example.com", 443, true},
      {"example.com", "example.com", 443, true},
      {"example.com", "api.example.com", 443, true},
      {".example.com", "example.com", 443, true},
      {".example.com", "v2.api.example.com", 80, true},
      {"*.api.test", "sub.api.test", 443, true},
      {"*.api.test", "api.test", 443, true},
      {"*.api.test", "otherapi.test", 443, false},
      {"*.", "example.com", 443, false},
      {"example.com", "badexample.com", 443, false},
      {"api.example.com", "example.com", 443, false},
      {"EXAMPLE.com", "api.example.COM", 443, true},
      {"example.com.", "api.example.com", 443, true},
      {"example.com", "api.example.com.", 443, true},
      {" other.org ,\texample.com ", "example.com", 443, true},
      {"other.org,,", "example.com", 443, false},
      {"api.example.com:8443", "api.example.com", 8443, true},
      {"api.example.com:8443", "api.example.com", 443, false},
      {"example.com:443", "api.example.com", 443, true},
      {"example.com:80", "example.com", 443, false},
      {"example.com:x", "example.com", 443, false},
      {"10.1.2.3", "10.1.2.3", 80, true},
      {"10.1.2.3", "10.1.2.4", 80, false},
      {"10.1.2.3:8080", "10.1.2.3", 8080, true},
      {"10.1.2.3:8080", "10.1.2.3", 80, false},
      {"10.0.0.2:0", "10.0.0.2", 443, false},  // no port is 0: the entry is no entry
      // An IPv4 address written IPv4-mapped is that address.
      {"10.1.2.3", "[::ffff:10.1.2.3]", 443, true},
      {"10.1.2.3", "[::ffff:a01:203]", 443, true},
      {"10.1.2.3:8443", "[::ffff:10.1.2.3]", 8443, true},
      {"10.1.2.3:8443", "[::ffff:10.1.2.3]", 443, false},
      {"10.0.0.0/8", "[::ffff:10.200.0.1]", 443, true},
      {"10.0.0.0/8", "[::ffff:11.0.0.1]", 443, false},
      {"10.1.2.3", "[::10.1.2.3]", 443, false},  // IPv4-compatible is another form
      {"10.1.2.3", "[64:ff9b::a01:203]", 443, false},
      {"10.0.0.0/8", "10.200.3.4", 443, true},
      {"10.0.0.0/8", "11.0.0.1", 443, false},
      {"192.168.4.0/22", "192.168.7.255", 443, true},
      {"192.168.4.0/22", "192.168.8.0", 443, false},
      {"10.1.2.3/32", "10.1.2.3", 443, true},  // the longest prefix: one address
      {"10.1.2.3/32", "10.1.2.2", 443, false},
      {"10.1.2.3/31", "10.1.2.2", 443, true},
      {"0.0.0.0/0", "203.0.113.9", 443, true},
      {"10.0.0.0/8", "ten.example.com", 443, false},
      {"::1", "[::1]", 443, true},
      {"[::1]", "[0:0::1]", 443, true},
      {"[fd00::5]:8443", "[fd00::5]", 8443, true},
      {"[fd00::5]:8443", "[fd00::5]", 443, false},
      {"fd00::/8", "[fd12:3456::1]", 443, true},
      {"fd00::/8", "[fe80::1]", 443, false},
      {"[fd00::]/8", "[fdff::1]", 443, true},
      {"fd00::5/128", "[fd00::5]", 443, true},
      {"fd00::5/128", "[fd00::4]", 443, false},
      {"[fd00::5]/127", "[fd00::4]", 443, true},
      {"fd00::/8", "10.0.0.1", 443, false},
      {"10.0.0.0/33", "10.0.0.1", 443, false},
      {"fd00::/129", "[fd00::1]", 443, false},
      {"example.com", "10.0.0.1", 443, false},
      {"", "example.com", 443, false},
  };
  for (const Case& c : cases) {
    // EXPECT lets the loop go on after a mismatch, so the message has to spell out the row that
    // failed.
    EXPECT_EQ(noProxyMatches(c.list, c.host, c.port), c.exempt) << '"' << c.list << "\" for " << c.host << ":" << c.port;
  }
}

}  // namespace
}  // namespace parlora::client
