/*
 * Turns the command line into an Options value or a one-line failure. parseOptions goes through
 * the arguments once, accepting both "--name value" and "--name=value", and applies the token
 * fallback and the required-value checks after the loop, when all arguments are known.
 */
#include "options.hpp"

#include <charconv>

namespace parlora::sandbox {

namespace {

Result<int> portNumber(const std::string& v) {
  int port = -1;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
  // from_chars stops at the first character that is not part of the number, so comparing `end`
  // with the end of the text refuses input such as "80x".
  if (v.empty() || ec != std::errc() || end != v.data() + v.size() || port < 0 || port > 65535) {
    return fail("--port must be a number from 0 to 65535, not \"" + v + "\"");
  }
  return port;
}

}  // namespace

std::string usageText() {
  return "Usage: parlora-sandbox --token TOKEN [--port N] [--host HOST] [--state FILE] [--seed FILE] [--log]\n"
         "\n"
         "A local stand-in of the Parlora REST API, serving /rest-api/ with a demo company.\n"
         "\n"
         "  --token TOKEN  bearer token that every request must carry (or env PARLORA_SANDBOX_TOKEN)\n"
         "  --port N       port to listen on; 0 (the default) picks a free one\n"
         "  --host HOST    address to listen on (default 127.0.0.1)\n"
         "  --state FILE   load the state from FILE when it exists, and save it there after every change\n"
         "  --seed FILE    start from this fixture instead of the built-in demo company\n"
         "  --log          print one line per request on standard error\n"
         "\n"
         "The first line on standard output is the base URL, e.g. http://127.0.0.1:41234.\n"
         "SIGINT or SIGTERM stops the server.\n";
}

Result<Options> parseOptions(const std::vector<std::string>& args, const std::string& envToken) {
  Options o;
  bool tokenGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Splits at the first '=', so a value may contain more of them: "--token=a=b" gives the name
    // "--token" and the value "a=b".
    if (size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name == "--help" || name == "-h") {
      o.help = true;
      continue;
    }
    if (name == "--log") {
      if (value) return fail("--log takes no value");
      o.logRequests = true;
      continue;
    }
    // Names are checked before a value is taken, so an unknown option is reported as such and not
    // as lacking a value.
    if (name != "--host" && name != "--port" && name != "--token" && name != "--state" && name != "--seed") {
      return fail("unknown argument: " + args[i]);
    }
    if (!value) {
      if (i + 1 >= args.size()) return fail(name + " needs a value");
      // Consumes the next argument whatever it looks like, even if it starts with "--". A repeated
      // option overwrites the earlier value.
      value = args[++i];
    }
    if (name == "--host") {
      o.host = *value;
    } else if (name == "--port") {
      PARLORA_TRY_ASSIGN(auto port, portNumber(*value));
      o.port = port;
    } else if (name == "--token") {
      o.token = *value;
      tokenGiven = true;
    } else if (name == "--state") {
      o.stateFile = *value;
    } else {
      o.seedFile = *value;
    }
  }
  // Tests whether --token was given, not whether it is empty: an explicit empty token is refused
  // below instead of being replaced by the environment's.
  if (!tokenGiven) o.token = envToken;
  // Help is exempt, so that --help works without a token.
  if (!o.help && o.token.empty()) return fail("a token is required: --token or PARLORA_SANDBOX_TOKEN");
  if (o.host.empty()) return fail("--host must not be empty");
  return o;
}

}  // namespace parlora::sandbox
