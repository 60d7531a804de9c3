#include "cli/root.hpp"

#include <new>

#include "cli/base_url_hint.hpp"
#include "cli/commands.hpp"
#include "cli/completion.hpp"
#include "dump/export.hpp"
#include "support/text.hpp"

#ifndef PARLORA_DEFAULT_BASE_URL
#define PARLORA_DEFAULT_BASE_URL "https://app.parlora.com"
#endif

namespace parlora::cli {

const char* const DefaultBaseURL = PARLORA_DEFAULT_BASE_URL;

namespace {

std::string envValue(const Environment& env, const char* name) {
  const auto it = env.find(name);
  return it == env.end() ? std::string() : it->second;
}

// A fault in the command line other than an unknown command word: "Error: "
// and the message, then the command's usage text and an empty line. The
// message may echo any bytes of the command line: its control characters
// are escaped, as in every other message.
int reportUsageError(IO& io, const Command& cmd, const Error& e) {
  io.err << "Error: " + text::escapeControls(e.text()) + "\n" + usageText(cmd) + "\n";
  return 1;
}

// The limits of the tool, from the values the code uses.
ManSection limitsSection() {
  const client::Options defaults;
  const std::string seconds = std::to_string(defaults.timeout.count() / 1000);
  const std::string bound = text::sizeText(client::kMaxBodyBytes);
  const std::string fileBound = text::sizeText(kMaxFileBytes);
  const std::string page = std::to_string(dump::kExportPageSize);
  return ManSection{
      .title = "LIMITS",
      .intro = {},
      .entries = {{"Lists", "",
                   "A list command makes one request and prints what it gives: at most one page, of up to " + page +
                       " items (--pagesize chooses a smaller page). There is no paging. dump asks for " + page +
                       " items per list and warns when a list of collections or records came back full."},
                  {"Time", "",
                   "Each request has one deadline of " + seconds +
                       " seconds, name lookup, redirects, the whole body and its decompression included. "
                       "Nothing is retried."},
                  {"Size", "",
                   "A response body may be at most " + bound +
                       " once decompressed; a larger one fails the command with \"error: response body larger "
                       "than " + bound + "\". Files are read up to " + fileBound +
                       ": a --file, and the --attachment files of one message together (\"error: read --file: "
                       "PATH: larger than " + fileBound + "\")."}},
      .outro = {},
  };
}

GlobalOptions globalOptions(const GlobalFlags& flags) {
  return GlobalOptions{.baseURL = *flags.baseURL,
                       .token = *flags.token,
                       .pagesize = *flags.pagesize,
                       .builtInBaseURL = !flags.baseURLFromEnvironment && !flags.baseURL.flag().changed};
}

}  // namespace

RootCommand buildRoot(const Environment& env) {
  auto root = std::make_unique<Command>("parlora", "CLI client for the Parlora company REST API");
  root->description =
      "CLI for Parlora company data via /rest-api (accounts, messages, send-message, chats, "
      "collections, records, schedules, scheduled-messages, settings, dump).";
  const std::string fromEnvironment = envValue(env, "PARLORA_BASE_URL");
  const std::string baseURL = fromEnvironment.empty() ? std::string(DefaultBaseURL) : fromEnvironment;
  const GlobalFlags globals{
      .baseURL = root->textFlag("base-url", "API base URL (env PARLORA_BASE_URL)", baseURL, FlagScope::inherited),
      .token = root->textFlag("token", "REST API bearer token (env PARLORA_TOKEN)", "", FlagScope::inherited),
      .pagesize =
          root->intFlag("pagesize", "optional pagesize (1\u2013100; server default 100)", 0, FlagScope::inherited),
      .baseURLFromEnvironment = !fromEnvironment.empty(),
  };
  root->examples = {
      {"Give the token and the API root once, then run commands:",
       "export PARLORA_TOKEN=...\n"
       "export PARLORA_BASE_URL=https://your-api-root\n"
       "parlora accounts\n"
       "parlora chats search priya --pagesize 5"},
      {"See the requests a command makes and what the service answers, on standard error (the token hidden):",
       "PARLORA_DEBUG=api parlora settings >/dev/null"},
      {"The identifiers in the examples of the other pages are those of the demo company of parlora-sandbox(1), "
       "a local stand-in of the service. To try them, start one and point the tool at it:",
       "dir=$(mktemp -d)\n"
       "PARLORA_SANDBOX_TOKEN=secret parlora-sandbox --port 0 >\"$dir/url\" &\n"
       "until [ -s \"$dir/url\" ]; do sleep 0.1; done\n"
       "PARLORA_BASE_URL=$(head -n 1 \"$dir/url\") PARLORA_TOKEN=secret parlora profile\n"
       "kill $!"}};
  root->sections = {limitsSection()};
  // The environment's token is the starting value but never the listed default.
  globals.token.flag().text = envValue(env, "PARLORA_TOKEN");

  registerAccounts(*root);
  registerMessages(*root);
  registerSendMessage(*root);
  registerChats(*root);
  registerCollections(*root);
  registerRecords(*root);
  registerSchedules(*root);
  registerScheduledMessages(*root);
  registerSettings(*root);
  registerProfile(*root);
  registerDump(*root, envValue(env, "TERM"));
  addHelpCommand(*root);
  addCompletionCommand(*root);
  return RootCommand{.command = std::move(root), .globals = globals};
}

int Execute(RootCommand& rootCommand, const std::vector<std::string>& args, IO& io, const Hooks& hooks) {
  Command& root = *rootCommand.command;
  Resolution r = resolve(root, args);
  if (r.unknown && isCompleteRequest(r.unknownWord)) {
    addCompleteRequestCommands(root);
    r = resolve(root, args);
  }
  if (r.unknown) {
    io.err << "Error: " + unknownCommandMessage(root, r.unknownWord) + "\nRun '" +
                  r.command->path() + " --help' for usage.\n";
    return 1;
  }
  Command& cmd = *r.command;
  std::vector<std::string> positional = r.words;
  if (!cmd.rawArgs) {
    auto parsed = parseFlags(cmd, r.words);
    if (!parsed) return reportUsageError(io, cmd, parsed.error());
    positional = std::move(*parsed);
  }
  if ((!cmd.rawArgs && cmd.helpFlag().boolean) || !cmd.handler) return printOut(io, helpText(cmd));
  if (auto s = checkArgs(cmd, positional); !s) return reportUsageError(io, cmd, s.error());
  if (auto s = checkRequiredFlags(cmd); !s) return reportUsageError(io, cmd, s.error());
  const GlobalOptions globals = globalOptions(rootCommand.globals);
  Context ctx{.io = io, .hooks = hooks, .globals = globals, .command = cmd, .args = std::move(positional)};
  return cmd.handler(ctx);
}

int run(const std::vector<std::string>& args, const Environment& env, IO& io, const Hooks& hooks) {
  // Running out of memory (a response or file too large for the memory the
  // process may use) is a failure like any other, not an abort. Standard
  // output then holds nothing of a result printed with printJSON, which is
  // written only once made whole; of a record list it may hold the pieces
  // already written (printRecordStream).
  try {
    // PARLORA_DEBUG=api (or 1) traces every HTTP exchange on standard error,
    // each line escaped as every message is; dump then shows no status line,
    // which the trace would break up.
    const std::string debug = envValue(env, "PARLORA_DEBUG");
    const bool tracing = debug == "api" || debug == "1";
    RootCommand root = tracing ? buildRoot([&env] {
      Environment noTerminal = env;
      noTerminal.erase("TERM");
      return noTerminal;
    }())
                               : buildRoot(env);
    // The HTTP layer reads its variables (proxies, trust store) from the
    // environment given here, never from the process.
    Hooks withEnv = hooks;
    withEnv.http.environment = env;
    if (tracing && !withEnv.http.trace) {
      withEnv.http.trace = [&io](std::string_view line) { io.err << text::escapeControls(line) + "\n"; };
    }
    return Execute(root, args, io, withEnv);
  } catch (const std::bad_alloc&) {
    io.err << "error: out of memory\n";
    return 1;
  }
}

Result<client::Client> newClient(const Context& ctx) {
  if (ctx.globals.token.empty()) return fail("--token or PARLORA_TOKEN is required");
  return client::New(ctx.globals.baseURL, ctx.globals.token, ctx.hooks.http);
}

int exitOnErr(Context& ctx, const Error& e) {
  std::string out;
  if (const APIError* api = e.asAPIError()) {
    // What the service sent, cut to a few lines of a terminal.
    const auto shown = [](std::string_view text) { return text::elide(text, client::kMaxEchoed); };
    if (!api->ErrorCode.empty()) out += "error: " + shown(api->ErrorCode) + "\n";
    if (!api->Message.empty()) out += "message: " + shown(api->Message) + "\n";
    if (out.empty()) out = shown(api->Error()) + "\n";
  } else {
    out = "error: " + e.text() + "\n";
  }
  out += baseURLHint(ctx.globals.baseURL, e);
  if (ctx.globals.builtInBaseURL) out += builtInBaseURLHint(ctx.globals.baseURL, e);
  writeErr(ctx, out);
  return 1;
}

int printRecordStream(Context& ctx, const RecordStream& list) {
  constexpr size_t kPiece = size_t{1} << 20;
  std::string text;
  text.reserve(kPiece + (kPiece >> 2));
  json::Writer writer(text, json::Writer::Style::indented);
  writer.beginArray();
  const auto begin = [](size_t) {};
  const auto each = [&](json::Ref record) -> Status {
    writer.value(record);
    if (text.size() < kPiece) return {};
    Status s = writeOut(ctx, text);
    text.clear();
    return s;
  };
  if (Status s = list(begin, each); !s) return exitOnErr(ctx, s.error());
  writer.endArray();
  if (!writer.ok()) return exitOnErr(ctx, Error(std::string(json::kUnsupportedNumber)));
  text.push_back('\n');
  if (Status s = writeOut(ctx, text); !s) return exitOnErr(ctx, s.error());
  return 0;
}

void writeErr(Context& ctx, std::string_view text) { ctx.io.err << text::escapeControls(text); }

Status writeOut(IO& io, std::string_view text) {
  if (Status s = io.out.write(text); !s) return fail(Error::wrap("write /dev/stdout: ", std::move(s.error())));
  return {};
}

Status writeOut(Context& ctx, std::string_view text) { return writeOut(ctx.io, text); }

int printOut(IO& io, std::string_view text) {
  const Status s = writeOut(io, text);
  if (s) return 0;
  io.err << text::escapeControls("error: " + s.error().text()) + "\n";
  return 1;
}

}  // namespace parlora::cli
