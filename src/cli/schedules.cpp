#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runSchedules(Context& ctx, const FlagRef<std::string>& status) {
  return withClient(ctx, [&](client::Client& c) { return c.ListSchedules(ctx.globals.pagesize, *status); });
}

int runScheduleGet(Context& ctx) {
  return withClient(ctx, [&](client::Client& c) { return c.GetSchedule(ctx.args[0]); });
}

int runScheduleDelete(Context& ctx) {
  return withClient(ctx, [&](client::Client& c) { return c.DeleteSchedule(ctx.args[0]); });
}

}  // namespace

void registerSchedules(Command& root) {
  Command& schedules = root.add("schedules", "List company message schedules");
  schedules.handler =
      [status = schedules.textFlag("status", "optional status filter (draft|active|paused|completed|cancelled)")](
          Context& ctx) { return runSchedules(ctx, status); };
  schedules.add("get <schedule-id>", "Get one company message schedule", ArgRule::exactlyOne,
                runScheduleGet);
  Command& create = schedules.add("create", "Create a message schedule (JSON via --body or --file)");
  setBodyHandler(create, [](client::Client& c, const Context&, const json::Value& body) {
    return c.CreateSchedule(body);
  });
  Command& update = schedules.add("update <schedule-id>",
                                  "Update a message schedule (JSON via --body or --file)", ArgRule::exactlyOne);
  setBodyHandler(update, [](client::Client& c, const Context& ctx, const json::Value& body) {
    return c.UpdateSchedule(ctx.args[0], body);
  });
  schedules.add("delete <schedule-id>", "Delete a message schedule", ArgRule::exactlyOne,
                runScheduleDelete);
}

}  // namespace parlora::cli
