// Hiding the credentials of URLs in texts that may be shown: error messages
// that quote a URL, and libcurl's own error texts.
#pragma once

#include <string>
#include <string_view>

namespace parlora::client {

// `url` with everything between its scheme ("https://", when it begins with
// one) and its last '@' replaced by "xxxxx"; a URL without '@' unchanged.
// The last '@' ends the user info because a password may hold '@', '/', '?',
// '#' or even "://" that were not escaped; hiding too much only hides text.
std::string redactURL(std::string_view url);

// `text` with every URL in it (a word holding "://", words ending at blanks
// and quotes) passed through redactURL.
std::string redactURLs(std::string_view text);

}  // namespace parlora::client
