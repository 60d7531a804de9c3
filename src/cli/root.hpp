// The root command `parlora`, its global options, Execute, and the helpers
// every handler uses: newClient, printJSON, exitOnErr.
#pragma once

#include <functional>
#include <optional>
#include <string>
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

// The root command with its global options (defaults taken from `env`) and
// the whole command tree registered under it.
std::unique_ptr<Command> buildRoot(const Environment& env);

// Runs one command line on a built tree and returns the exit status.
int Execute(Command& root, const std::vector<std::string>& args, IO& io, const Hooks& hooks);

// The Client for --base-url and --token; prints "error: --token or
// PARLORA_TOKEN is required" and gives nothing when the token is empty.
std::optional<client::Client> newClient(Context& ctx);

// Prints `e` on standard error ("error: "/"message: " lines for an APIError
// itself, "error: <text>" otherwise) and returns exit status 1.
int exitOnErr(Context& ctx, const Error& e);

// Writes `text` on standard output with one write.
Status writeOut(Context& ctx, const std::string& text);

// Prints `value` as JSON indented by two blanks, with a final line break, in
// one write. Fails when the value cannot be encoded (nothing is written) or
// the write fails. Any T that client::write accepts: records, lists of
// records, json::Value.
template <class T>
Status printJSON(Context& ctx, const T& value) {
  auto text = client::encode(value, json::Writer::Style::Indented);
  if (!text) return fail(text.error());
  text->push_back('\n');
  return writeOut(ctx, *text);
}

// A list operation that hands its records over one at a time, as
// client::Client::ForEachRecord does.
using RecordStream = std::function<Status(const std::function<void(size_t responseBytes)>& begin,
                                          const std::function<Status(json::Ref record)>& each)>;

// Prints the records of `list` as printJSON prints a list of them. The
// records come only once the whole response has proved good, so the text
// goes out a piece at a time as it is written and is never held whole.
// Returns the exit status.
int printRecordStream(Context& ctx, const RecordStream& list);

// The tail of most handlers: the operation's error goes to exitOnErr, else
// the result is printed. Returns the exit status.
template <class T>
int printResult(Context& ctx, const Result<T>& result) {
  if (!result) return exitOnErr(ctx, result.error());
  if (auto s = printJSON(ctx, *result); !s) return exitOnErr(ctx, s.error());
  return 0;
}

}  // namespace parlora::cli
