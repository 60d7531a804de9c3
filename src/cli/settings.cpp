/*
 * Shows the company settings and updates them from a JSON body. Showing is a single GetSettings
 * call; the update subcommand gets its body through setBodyHandler and hands it to UpdateSettings,
 * with settingsBody supplying the help.
 */
#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runSettings(Context& ctx) {
  return withClient(ctx, [](client::Client& c) { return c.GetSettings(); });
}

// Every field of the Settings record but its id.
BodyDoc settingsBody() {
  using client::Settings;
  // The rules are empty because no key is required: the example sets three of the ten keys. The
  // list is kept by hand, so a new field of the record appears in the help only once it is added
  // here.
  return BodyDoc{
      .intro = "The body sets company settings. Every key is optional.",
      .keys = {recordKey<Settings>("activate_agent_on_new_conversation",
                                   "whether the customer agent takes on a new conversation"),
               recordKey<Settings>("activate_agent_on_new_message",
                                   "whether the customer agent takes on every new message"),
               recordKey<Settings>("activate_mode", "how the agent answers: AUTO (it sends) or DRAFT (it drafts)"),
               recordKey<Settings>("keep_chats_unread", "whether chats stay unread after the agent answered"),
               recordKey<Settings>("complex_ui_enabled"),
               recordKey<Settings>("start_command", "the chat command that starts the agent"),
               recordKey<Settings>("draft_command", "the chat command that puts the agent in DRAFT mode"),
               recordKey<Settings>("pause_command", "the chat command that pauses the agent"),
               recordKey<Settings>("stop_command", "the chat command that stops the agent"),
               recordKey<Settings>("refresh_command", "the chat command that refreshes the agent")},
      .rules = {},
      .example = "{\n"
                 "  \"activate_mode\": \"AUTO\",\n"
                 "  \"keep_chats_unread\": false,\n"
                 "  \"refresh_command\": \"#refresh\"\n"
                 "}",
      .exampleArgs = {},
      .more = {},
  };
}

}  // namespace

void registerSettings(Command& root) {
  Command& settings = root.add("settings", "Get company settings (commands / auto-start; no tokens)",
                               ArgRule::none, runSettings);
  settings.examples = {{"Show the company settings:", "parlora settings"}};
  Command& update = settings.add("update", "Update company settings (JSON via --body or --file)");
  // The Context goes unused because there is no id to read: the settings belong to the company as
  // a whole, unlike a schedule, which is named by an argument.
  setBodyHandler(update, settingsBody(), [](client::Client& c, const Context&, const json::Value& body) {
    return c.UpdateSettings(body);
  });
  // /dev/stdin gives the pipe a path, which is what --file expects.
  update.examples = {{"Let the agent only draft its answers, with the body from a pipe:",
                      "echo '{\"activate_mode\": \"DRAFT\"}' | parlora settings update --file /dev/stdin"}};
}

}  // namespace parlora::cli
