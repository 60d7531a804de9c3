#include "cli/bodies.hpp"
#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

SendMessageFlags sendMessageFlags(const Context& ctx) {
  return SendMessageFlags{
      .content = ctx.text("content"),
      .recipient = ctx.text("recipient"),
      .sender = ctx.text("sender"),
      .date = ctx.list("date"),
      .time = ctx.text("time"),
      .timezone = ctx.text("timezone"),
      .repeat = ctx.text("repeat"),
      .body = ctx.text("body"),
      .file = ctx.text("file"),
      .attachment = ctx.list("attachment"),
      .startAgent = ctx.boolean("start-agent"),
      .agentId = ctx.text("agent-id"),
      .agentStatus = ctx.text("agent-status"),
  };
}

int runSendMessage(Context& ctx) {
  auto body = readSendMessageBody(sendMessageFlags(ctx));
  if (!body) return exitOnErr(ctx, body.error());
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->SendMessage(*body)) : 1;
}

}  // namespace

void registerSendMessage(Command& root) {
  Command& send = root.add("send-message", "Send a WhatsApp message now, or schedule / repeat it",
                           ArgRule::none, runSendMessage);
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
  send.textFlag("content", "message body");
  send.textFlag("recipient", "phone, chat UUID, or chat bundle UUID");
  send.textFlag("sender", "sending account phone or UUID");
  send.listFlag("date", "YYYY-MM-DD or ISO datetime (repeatable)");
  send.textFlag("time", "HH:MM applied to each date");
  send.textFlag("timezone", "schedule timezone (default UTC)");
  send.textFlag("repeat", "frequency (weekly) or JSON schedule-config object");
  send.textFlag("body", "full JSON body (alternative to flags)");
  send.textFlag("file", "path to JSON body file");
  send.arrayFlag("attachment", "image file path (repeatable; sent as base64)");
  send.boolFlag("start-agent", "assign a customer agent after send-now");
  send.textFlag("agent-id", "company agent UUID (default: company default agent)");
  send.textFlag("agent-status", "AUTO or DRAFT (default: company activate_mode)");
}

}  // namespace parlora::cli
