/*
 * Registers send-message and turns its flags into one SendMessage call. The handler holds a set of
 * flag references made at registration; when the command runs, their values are read, and the body
 * is either taken whole from --body or --file or built from the other flags. A failure in either
 * way ends the run before withClient is reached. The help is assembled from the registered flags,
 * the schedule keys and the image type table, so the flags must exist before it is built.
 */
#include <algorithm>

#include "cli/bodies.hpp"
#include "cli/commands.hpp"
#include "cli/root.hpp"
#include "support/text.hpp"

namespace parlora::cli {
namespace {

// The flags of send-message as registered.
struct Options {
  FlagRef<std::string> content;
  FlagRef<std::string> recipient;
  FlagRef<std::string> sender;
  FlagRef<std::vector<std::string>> date;
  FlagRef<std::string> time;
  FlagRef<std::string> timezone;
  FlagRef<std::string> repeat;
  FlagRef<std::string> body;
  FlagRef<std::string> file;
  FlagRef<std::vector<std::string>> attachment;
  FlagRef<bool> startAgent;
  FlagRef<std::string> agentId;
  FlagRef<std::string> agentStatus;

  // Takes a plain copy of the flag values. The references exist from registration on, so this must
  // be called from the handler, once the command line has been read. A new flag needs a field in
  // Options, a line here and one in registerSendMessage.
  SendMessageFlags values() const {
    return SendMessageFlags{
        .content = *content,
        .recipient = *recipient,
        .sender = *sender,
        .date = *date,
        .time = *time,
        .timezone = *timezone,
        .repeat = *repeat,
        .body = *body,
        .file = *file,
        .attachment = *attachment,
        .startAgent = *startAgent,
        .agentId = *agentId,
        .agentStatus = *agentStatus,
    };
  }

  // The per-field flags given on the command line, in ascending order.
  std::vector<std::string> fieldFlagsGiven() const {
    std::vector<std::string> names;
    // --body and --file are left out because they are the flags that replace the others. A new
    // per-field flag has to be added to this list, or the warning will not mention it.
    for (const Flag* f : {&content.flag(), &recipient.flag(), &sender.flag(), &date.flag(), &time.flag(),
                          &timezone.flag(), &repeat.flag(), &attachment.flag(), &startAgent.flag(),
                          &agentId.flag(), &agentStatus.flag()}) {
      if (f->changed) names.push_back("--" + f->name);
    }
    // The list above follows the order of the fields, so the ascending order comes from this sort:
    // --sender and --date are collected in that order and returned as --date, --sender.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// "warning: --body gives the whole message; not used: --date, --time".
std::string unusedFlagsWarning(const Options& options) {
  const std::vector<std::string> unused = options.fieldFlagsGiven();
  // With nothing to report the result is an empty string, which lets runSendMessage write it
  // without a test of its own.
  if (unused.empty()) return {};
  // A blank --body counts as not given, so the line then names --file. With --file m.json --time
  // 09:00 --date 2030-06-03 it reads "warning: --file gives the whole message; not used: --date,
  // --time".
  std::string line = "warning: " + std::string(text::isBlank(*options.body) ? "--file" : "--body") +
                     " gives the whole message; not used:";
  for (size_t i = 0; i < unused.size(); ++i) line += (i == 0 ? " " : ", ") + unused[i];
  return line + "\n";
}

int runSendMessage(Context& ctx, const Options& options) {
  const SendMessageFlags values = options.values();
  // There are three outcomes: an error ends the run, an empty optional means the flags must build
  // the body, and a value is the whole body. Both ways of getting a body are given the same
  // maxBody limit.
  auto whole = readWholeSendMessageBody(values.body, values.file, ctx.hooks.http.maxBody);
  if (!whole) return exitOnErr(ctx, whole.error());
  // A whole body replaces the per-field flags; say so when some were given.
  if (*whole) writeErr(ctx, unusedFlagsWarning(options));
  // The whole body is moved out here, so `whole` must not be read after this line. Building from
  // the flags can fail too, which is why both branches end in a Result that is checked next.
  Result<json::Value> body = *whole ? std::move(**whole) : sendMessageBodyFromFlags(values, ctx.hooks.http.maxBody);
  if (!body) return exitOnErr(ctx, body.error());
  return withClient(ctx, [&](client::Client& c) { return c.SendMessage(*body); });
}

// The body: the members the flags set (each with its flag's usage text),
// the words and the object form of --repeat, and what an attachment is.
BodyDoc sendMessageBody(const Command& send) {
  BodyDoc doc{
      .intro = "Without --body and --file, the flags build the body; with either, that body is sent whole and "
               "the other flags are not used. Its keys, and the flag that sets each:",
      .keys = {},
      .rules = {{.keys = {"recipient"}, .when = ""}, {.keys = {"content", "attachments"}, .when = ""}},
      .example = "{\n"
                 "  \"recipient\": \"+6555510001\",\n"
                 "  \"content\": \"Your beans have shipped.\"\n"
                 "}",
      .exampleArgs = {},
      .more = {},
  };
  for (const FlagMember& m : kSendMessageMembers) {
    // Looking the flag up keeps the help in step with the usage text it was registered with. A
    // name in kSendMessageMembers that matches no flag does not fail; its text just ends after the
    // colon, as in "--name: ".
    const Flag* flag = send.findFlag(m.flag);
    doc.keys.push_back(ManEntry{.term = std::string(m.key),
                                .type = std::string(m.type),
                                .text = "--" + std::string(m.flag) + ": " + (flag ? flag->usage : "")});
  }

  ManSection repeat{.title = "repeat", .intro = {}, .entries = {}, .outro = {}};
  // Works on a copy, since kFrequencies is a shared constant. Here the words are set apart by
  // blanks to stand on a line of their own, while scheduleKey shows the same list as prose.
  std::string words(kFrequencies);
  std::replace(words.begin(), words.end(), '|', ' ');
  repeat.intro = "--repeat takes one of the words\n\n  " + words +
                 "\n\nor a JSON object (a value that begins with {) with these keys, of which frequency is "
                 "required:";
  // Just the keys that describe the recurrence; content, recipient and timezone have flags of
  // their own. Taking the entries from scheduleKey keeps them the same as in the help of the
  // schedules command.
  for (const std::string_view key : {"frequency", "interval", "by_day", "by_month_day", "count", "starts_at",
                                     "ends_at"}) {
    repeat.entries.push_back(scheduleKey(key));
  }
  doc.more.push_back(std::move(repeat));

  ManSection attachments{.title = "attachments", .intro = {}, .entries = {}, .outro = {}};
  // The limit is printed from kMaxFileBytes, so a change of that constant reaches the help by
  // itself.
  attachments.intro =
      "Each --attachment names an image file. It is read whole (the files of one message together up to " +
      text::sizeText(kMaxFileBytes) +
      ") and sent as an object with the keys data (the file in base64), filename (the last element of the path) "
      "and mimetype, which comes from the file name's extension alone, in any case:";
  for (const ImageType& t : kImageTypes) {
    attachments.entries.push_back(ManEntry{.term = std::string(t.extension), .type = {}, .text = std::string(t.type)});
  }
  // Stands for the extensions that have no row in kImageTypes. The names in parentheses are
  // written by hand, so giving .jpg or .jpeg a row in that table means changing this text as well.
  attachments.entries.push_back(
      ManEntry{.term = "any other", .type = {}, .text = std::string(kOtherImageType) + " (.jpg, .jpeg, no extension)"});
  attachments.outro = "The file's content is not looked at. With attachments, content is the first image's caption "
                      "and may be left out.";
  doc.more.push_back(std::move(attachments));
  return doc;
}

}  // namespace

void registerSendMessage(Command& root) {
  Command& send = root.add("send-message", "Send a WhatsApp message now, or schedule / repeat it");
  send.description =
      "Send a message via POST /rest-api/messages.\n"
      "\n"
      "Provide --recipient (phone, chat UUID, or chat bundle UUID). Optional\n"
      "--sender is the sending account phone or UUID.\n"
      "\n"
      "Omit --date to send immediately. Pass --date (YYYY-MM-DD or ISO) and optional\n"
      "--time (HH:MM) to schedule. Repeat --date for a one-time multi-date schedule.\n"
      "Pass --repeat (frequency or JSON object) for a recurring schedule.\n"
      "\n"
      "Pass --attachment PATH (repeatable) to send images. The file is base64-encoded\n"
      "and posted as attachments[]. content becomes the first-image caption and may\n"
      "be omitted when attachments are set.\n"
      "\n"
      "Pass --start-agent on send-now to assign a customer agent so an inbound reply\n"
      "is handled. Optional --agent-id and --agent-status (AUTO or DRAFT); omitted\n"
      "values use the company default agent and activate_mode.\n"
      "\n"
      "Alternatively pass a full JSON body with --body or --file.";
  // A braced list is evaluated from left to right, so the flags are registered in the order
  // written here. The designators must follow the order of the fields in Options, or the code does
  // not compile.
  const Options options{
      .content = send.textFlag("content", "message body"),
      .recipient = send.textFlag("recipient", "phone, chat UUID, or chat bundle UUID"),
      .sender = send.textFlag("sender", "sending account phone or UUID"),
      .date = send.listFlag("date", "YYYY-MM-DD or ISO datetime (repeatable)"),
      .time = send.textFlag("time", "HH:MM applied to each date"),
      .timezone = send.textFlag("timezone", "schedule timezone (default UTC)"),
      .repeat = send.textFlag("repeat", "frequency (weekly) or JSON schedule-config object"),
      .body = send.textFlag("body", "full JSON body (alternative to flags)"),
      .file = send.textFlag("file", "path to JSON body file"),
      .attachment = send.arrayFlag("attachment", "image file path (repeatable; sent as base64)"),
      .startAgent = send.boolFlag("start-agent", "assign a customer agent after send-now"),
      .agentId = send.textFlag("agent-id", "company agent UUID (default: company default agent)"),
      .agentStatus = send.textFlag("agent-status", "AUTO or DRAFT (default: company activate_mode)"),
  };
  // Captures by copy, because the local `options` is gone by the time the handler runs.
  send.handler = [options](Context& ctx) { return runSendMessage(ctx, options); };
  // Has to come after the flags are registered: sendMessageBody looks each one up in `send`, and
  // called earlier it would find no usage texts to quote.
  send.body = sendMessageBody(send);
  send.examples = {
      {"Send a message now:", "parlora send-message --recipient +6555510001 --content 'Your order has shipped.'"},
      {"Send a picture with a caption (here a one-pixel PNG made on the spot):",
       "echo iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mM4UG/wHwAF4QJvOzsjcwAAAABJRU5ErkJggg== |\n"
       "  base64 -d >pixel.png\n"
       "parlora send-message --recipient +6555510001 --attachment pixel.png \\\n"
       "  --content 'Our new label'"},
      {"Send tomorrow at 9:00 in Singapore, from a given account:",
       "parlora send-message --recipient +6555510001 --sender +6555500101 \\\n"
       "  --content 'Tasting at 10am!' --date \"$(date -d tomorrow +%F)\" --time 09:00 --timezone Asia/Singapore"},
      {"Send to a chat bundle every week, or on Mondays and Thursdays:",
       "parlora send-message --recipient 12ac723a-8470-4e95-8b7a-46a578ad85f8 \\\n"
       "  --content 'New roasts are in.' --repeat weekly\n"
       "parlora send-message --recipient 12ac723a-8470-4e95-8b7a-46a578ad85f8 \\\n"
       "  --content 'New roasts are in.' --repeat '{\"frequency\": \"weekly\", \"by_day\": [\"MO\", \"TH\"]}'"},
      {"Send now and let the customer agent draft the answer to the reply:",
       "parlora send-message --recipient +6555510001 --content 'How was the tasting?' \\\n"
       "  --start-agent --agent-status DRAFT"},
  };
}

}  // namespace parlora::cli
