#include <gtest/gtest.h>

#include <string>

#include "client/redact.hpp"

namespace parlora::client {
namespace {

// Everything between the scheme and the last '@' goes, whatever it holds.
TEST(Redact, URLsLoseAllOfTheirUserInfo) {
  struct Case {
    std::string url;
    std::string want;
  };
  const Case cases[] = {
      {"http://user:secret@host:1", "http://xxxxx@host:1"},
      {"https://token@h/x", "https://xxxxx@h/x"},
      {"http://u:p@ss@h/x", "http://xxxxx@h/x"},
      {"http://u:p/a?b#c@h:1", "http://xxxxx@h:1"},
      {"socks5h://u:p%40w@[::1]:9", "socks5h://xxxxx@[::1]:9"},
      {"user:secret@host:1", "xxxxx@host:1"},                   // no scheme
      {"alice:S3cret://Pw@127.0.0.1:3128", "xxxxx@127.0.0.1:3128"},  // "://" inside the password
      {"alice://Pw@127.0.0.1:3128", "alice://xxxxx@127.0.0.1:3128"},
      {"1http://u:p@h", "xxxxx@h"},  // not a scheme: it begins with a digit
      {"http://h:443/a", "http://h:443/a"},
      {"http://alice:S3cretPw", "http://alice:S3cretPw"},  // no '@': nothing to tell apart
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(redactURL(c.url), c.want) << c.url;
}

TEST(Redact, PasswordsOfURLsInTextAreHidden) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"Unsupported proxy syntax in 'http://user:secret@host:1': x", "Unsupported proxy syntax in 'http://xxxxx@host:1': x"},
      {"parse \"https://a:b@h/p?q=1\" and socks5h://u:p%40w@[::1]:9 too",
       "parse \"https://xxxxx@h/p?q=1\" and socks5h://xxxxx@[::1]:9 too"},
      {"in 'alice:S3cret://Pw@127.0.0.1:3128'", "in 'xxxxx@127.0.0.1:3128'"},
      {"http://u:p@ss@h/x", "http://xxxxx@h/x"},
      {"https://user@h/x and https://h:443/a", "https://xxxxx@h/x and https://h:443/a"},
      {"http://a:b@h/?next=http://c:d@i end", "http://xxxxx@i end"},
      {"no URL here: user:secret@host", "no URL here: user:secret@host"},
  };
  for (const Case& c : cases) EXPECT_EQ(redactURLs(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace parlora::client
