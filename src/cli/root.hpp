// The root command `parlora`, its global options, Execute, and the helpers
// every handler uses: newClient, printJSON, exitOnErr.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "cli/app.hpp"
#include "cli/framework.hpp"
#include "client/client.hpp"
#include "client/records.hpp"
#include "support/error.hpp"
#include "support/json.hpp"

namespace parlora::cli {

// The API root used when neither --base-url nor PARLORA_BASE_URL is given.
extern const char* const DefaultBaseURL;

// The handles of the root's global options.
struct GlobalFlags {
  FlagRef<std::string> baseURL;
  FlagRef<std::string> token;
  FlagRef<int64_t> pagesize;
  // Whether the base URL's starting value came from PARLORA_BASE_URL rather
  // than the built-in default.
  bool baseURLFromEnvironment = false;
};

// The root command with the whole command tree registered under it, and its
// global options.
struct RootCommand {
  std::unique_ptr<Command> command;
  GlobalFlags globals;
};

// The root command with its global options' defaults taken from `env`.
RootCommand buildRoot(const Environment& env);

// Runs one command line on a built tree and returns the exit status.
int Execute(RootCommand& root, const std::vector<std::string>& args, IO& io, const Hooks& hooks);

// The Client for --base-url and --token; fails with "--token or
// PARLORA_TOKEN is required" when the token is empty.
Result<client::Client> newClient(const Context& ctx);

// Prints `e` on standard error ("error: "/"message: " lines for an APIError
// itself, "error: <text>" otherwise; through writeErr) and returns exit
// status 1.
int exitOnErr(Context& ctx, const Error& e);

// Writes `text` on standard output with one write. A failure is an error
// ("write /dev/stdout: No space left on device").
Status writeOut(IO& io, std::string_view text);
Status writeOut(Context& ctx, std::string_view text);

// Writes `text` on standard output and returns the exit status: 0, or 1
// after the failure to write it was reported on standard error.
int printOut(IO& io, std::string_view text);

// Writes `text`, which may carry what the service or a server sent, on
// standard error with control characters escaped (text::escapeControls), so
// that it cannot drive the terminal.
void writeErr(Context& ctx, std::string_view text);

// Prints `value` as JSON indented by two blanks, with a final line break, in
// one write. Fails when the value cannot be encoded (nothing is written) or
// the write fails. Any T that client::write accepts: records, lists of
// records, json::Value.
template <class T>
Status printJSON(Context& ctx, const T& value) {
  PARLORA_TRY_ASSIGN(auto text, client::encode(value, json::Writer::Style::indented));
  text.push_back('\n');
  return writeOut(ctx, text);
}

// A list operation that hands its records over one at a time, as
// client::Client::ForEachRecord does.
using RecordStream = std::function<Status(const std::function<void(size_t responseBytes)>& begin,
                                          const std::function<Status(json::Ref record)>& each)>;

// Prints the records of `list` as printJSON prints a list of them. The
// records come only once the whole response has proved good, so the text
// goes out in pieces of about 1 MiB as it is written and is never held
// whole. A failure after the first piece (a write that fails, a number JSON
// cannot hold, memory that runs out) leaves the pieces written so far on
// standard output, and the error goes to standard error. Returns the exit
// status.
int printRecordStream(Context& ctx, const RecordStream& list);

// The tail of most handlers: the operation's error goes to exitOnErr, else
// the result is printed. Returns the exit status.
template <class T>
int printResult(Context& ctx, const Result<T>& result) {
  if (!result) return exitOnErr(ctx, result.error());
  if (auto s = printJSON(ctx, *result); !s) return exitOnErr(ctx, s.error());
  return 0;
}

// The client step of a handler, after its input step: builds the Client
// (a missing token goes to exitOnErr) and calls `op` with it. When `op` gives
// a Result, that result goes to printResult; when it gives an int, `op` has
// reported by itself and the int is the exit status.
template <class Op>
int withClient(Context& ctx, Op&& op) {
  Result<client::Client> client = newClient(ctx);
  if (!client) return exitOnErr(ctx, client.error());
  if constexpr (std::is_same_v<std::invoke_result_t<Op&, client::Client&>, int>) {
    return op(*client);
  } else {
    return printResult(ctx, op(*client));
  }
}

}  // namespace parlora::cli
