// What to mend in the base URL when a request failed because of it.
#pragma once

#include <string>
#include <string_view>

#include "support/error.hpp"

namespace parlora::cli {

// A "hint: ..." line (with its line break) when `e`, the failure of a
// request made with the base URL `baseURL`, comes from a base URL that
// cannot be right: an empty one, one without a scheme or with another
// scheme than https or http, one that ends in /rest-api (the request paths
// begin with it), or https to a server that answers plain HTTP. Empty
// otherwise. The URL a hint suggests has its user info hidden, as every URL
// in an error line has (client::redactURL).
std::string baseURLHint(std::string_view baseURL, const Error& e);

// A "hint: ..." line when `e` is a request to `baseURL`, the built-in default
// address, that got no answer (name resolution, connection, TLS, deadline):
// the user may not know where the request went, nor how to send it
// elsewhere. Empty otherwise.
std::string builtInBaseURLHint(std::string_view baseURL, const Error& e);

}  // namespace parlora::cli
