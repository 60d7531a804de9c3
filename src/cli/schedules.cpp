/*
 * Builds the schedules command with its get, create, update and delete subcommands, and the help
 * for their JSON bodies. The list, get and delete functions each make one client call inside
 * withClient, while create and update receive a ready json::Value through setBodyHandler. The help
 * is put together by scheduleBody from the entries scheduleKey returns; that function stands
 * outside the unnamed namespace, so send-message can describe its --repeat object with the same
 * texts.
 */
#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

// The statuses of a schedule, as the service names them.
constexpr std::string_view kStatuses = "draft|active|paused|completed|cancelled";

int runSchedules(Context& ctx, const FlagRef<std::string>& status) {
  // The status is passed on unchecked. kStatuses only feeds help texts, so a word that is not in
  // it is not refused here.
  return withClient(ctx, [&](client::Client& c) { return c.ListSchedules(ctx.globals.pagesize, *status); });
}

int runScheduleGet(Context& ctx) {
  return withClient(ctx, [&](client::Client& c) { return c.GetSchedule(ctx.args[0]); });
}

int runScheduleDelete(Context& ctx) {
  // Like runScheduleGet, this reads args[0] without a check and depends on ArgRule::exactlyOne at
  // registration.
  return withClient(ctx, [&](client::Client& c) { return c.DeleteSchedule(ctx.args[0]); });
}

// "a, b or c" of the words of "a|b|c".
std::string wordList(std::string_view words) {
  // Without any '|' this is npos, but the loop then never reaches the branch that compares it, so
  // a single word or an empty list comes back unchanged.
  const size_t last = words.rfind('|');
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] != '|') {
      out += words[i];
    } else {
      // Only the final bar becomes " or ". In "draft|active|paused" the bars are at 5 and 12, last
      // is 12, and the result is "draft, active or paused".
      out += i == last ? " or " : ", ";
    }
  }
  return out;
}

// A schedule body: the fields of the Schedule record that a caller sets.
BodyDoc scheduleBody(std::string intro, std::vector<BodyRule> rules, std::string example,
                     std::vector<std::string> exampleArgs) {
  // Create and update share the key list below and differ in intro, rules and example, so a key
  // added there shows up in the help of both.
  BodyDoc doc{.intro = std::move(intro),
              .keys = {},
              .rules = std::move(rules),
              .example = std::move(example),
              .exampleArgs = std::move(exampleArgs),
              .more = {}};
  // The help entries are added in this order. Each name needs a row in scheduleKey's table, or its
  // entry is left without a text.
  for (const std::string_view key : {"content", "status", "timezone", "schedule_type", "send_at", "send_ats",
                                     "starts_at", "ends_at", "frequency", "interval", "by_day", "by_month_day",
                                     "count", "chats", "chat_bundles"}) {
    doc.keys.push_back(scheduleKey(key));
  }
  return doc;
}

}  // namespace

ManEntry scheduleKey(std::string_view key) {
  // Built on the first call and reused afterwards. The texts are std::string, not views, because
  // wordList makes two of them at run time and a view would outlive its temporary.
  static const std::pair<std::string_view, std::string> kTexts[] = {
      {"content", "the message text"},
      {"status", wordList(kStatuses)},
      {"timezone", "the time zone of the times that carry no offset; UTC when not given"},
      {"schedule_type", "one_time, or recurring; recurring when frequency is given, else one_time"},
      {"send_at", "when a one_time schedule sends: YYYY-MM-DDTHH:MM, optionally with seconds and an offset"},
      {"send_ats", "several such times"},
      {"starts_at", "when a recurring schedule begins, a date or a time as send_at; now when not given"},
      {"ends_at", "when a recurring schedule ends, as starts_at"},
      {"frequency", wordList(kFrequencies)},
      {"interval", "every how many periods it sends; 1 when not given"},
      {"by_day", "the weekdays it sends on, as MO, TU, WE, TH, FR, SA, SU"},
      {"by_month_day", "the days of the month it sends on, 1 to 31, or -1 for the last"},
      {"count", "how many times it sends in all"},
      {"chats", "the chats it sends to, each {\"id\": CHAT_ID}"},
      {"chat_bundles", "the chat bundles it sends to, each {\"id\": BUNDLE_ID}"},
  };
  std::string text;
  // The names in the table are unique, so at most one row matches and the loop needs no early
  // exit. An unknown key is not an error: text simply stays empty.
  for (const auto& [name, about] : kTexts) {
    if (name == key) text = about;
  }
  return recordKey<client::Schedule>(std::string(key), std::move(text));
}

void registerSchedules(Command& root) {
  Command& schedules = root.add("schedules", "List company message schedules");
  // The flag reference is captured by copy because the handler outlives this function. Its value
  // is read in runSchedules, when the command runs.
  schedules.handler =
      [status = schedules.textFlag("status", "optional status filter (" + std::string(kStatuses) + ")")](
          Context& ctx) { return runSchedules(ctx, status); };
  schedules.examples = {{"List the schedules that are paused:", "parlora schedules --status paused"}};
  Command& get = schedules.add("get <schedule-id>", "Get one company message schedule", ArgRule::exactlyOne,
                               runScheduleGet);
  get.examples = {{"Show one schedule:", "parlora schedules get c5851e44-a57f-4559-b8f3-f8cc09b67dfd"}};

  Command& create = schedules.add("create", "Create a message schedule (JSON via --body or --file)");
  // An empty `when` marks a rule without a condition; the last two rules depend on the kind of
  // schedule. The example gives send_at and no frequency, so by the schedule_type text it is
  // one_time, and its 09:00 carries no offset, so it is a time in Asia/Singapore.
  setBodyHandler(create,
                 scheduleBody("The body describes the schedule: what it sends, to whom and when.",
                              {{.keys = {"content"}, .when = ""},
                               {.keys = {"chats", "chat_bundles"}, .when = ""},
                               {.keys = {"send_at", "send_ats"}, .when = "for a one_time schedule"},
                               {.keys = {"frequency"}, .when = "for a recurring schedule"}},
                              "{\n"
                              "  \"content\": \"Fresh roast this week: reply ORDER to reserve a bag.\",\n"
                              "  \"chats\": [{\"id\": \"0dc7d602-9b1a-4361-b06d-7ad71ab9ef48\"}],\n"
                              "  \"send_at\": \"2030-06-03T09:00\",\n"
                              "  \"timezone\": \"Asia/Singapore\"\n"
                              "}",
                              {}),
                 [](client::Client& c, const Context&, const json::Value& body) { return c.CreateSchedule(body); });
  // 2030-06-03 is a Monday, so the first of the ten sends falls on the start itself; at two a
  // week, the tenth falls on Thursday 2030-07-04.
  create.examples = {{"Send to a chat bundle every Monday and Thursday at 9:00 in Singapore, ten times:",
                      "parlora schedules create --body '{\n"
                      "  \"content\": \"Beans restocked.\",\n"
                      "  \"chat_bundles\": [{\"id\": \"12ac723a-8470-4e95-8b7a-46a578ad85f8\"}],\n"
                      "  \"frequency\": \"weekly\", \"by_day\": [\"MO\", \"TH\"], \"count\": 10,\n"
                      "  \"starts_at\": \"2030-06-03T09:00\", \"timezone\": \"Asia/Singapore\"\n"
                      "}'"}};

  Command& update = schedules.add("update <schedule-id>",
                                  "Update a message schedule (JSON via --body or --file)", ArgRule::exactlyOne);
  // An update may carry any subset of the keys, hence the empty rules. The last argument holds the
  // schedule id that the example command needs; create passes an empty list there because it takes
  // no argument.
  setBodyHandler(update,
                 scheduleBody("The body holds the keys to change; every key is optional.", {},
                              "{\n"
                              "  \"status\": \"active\",\n"
                              "  \"content\": \"Reminder: this month's wholesale invoice is due on the 7th.\"\n"
                              "}",
                              {"d0f3d71a-b7ed-4a41-ac33-b69137e479bd"}),
                 [](client::Client& c, const Context& ctx, const json::Value& body) {
                   // The id comes from the command line and the changes from the body, so this
                   // handler needs the Context that create ignores.
                   return c.UpdateSchedule(ctx.args[0], body);
                 });
  update.examples = {{"Pause a schedule:",
                      "parlora schedules update d0f3d71a-b7ed-4a41-ac33-b69137e479bd --body '{\"status\": \"paused\"}'"}};

  Command& remove = schedules.add("delete <schedule-id>", "Delete a message schedule", ArgRule::exactlyOne,
                                  runScheduleDelete);
  remove.examples = {{"Delete a draft schedule:", "parlora schedules delete 4fac770b-7a7e-47cf-bd58-959558c7dff9"}};
}

}  // namespace parlora::cli
