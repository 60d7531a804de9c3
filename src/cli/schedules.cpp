#include "cli/bodies.hpp"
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

int runScheduleCreate(Context& ctx, const BodyFlags& flags) {
  auto body = readScheduleBody(*flags.body, *flags.file);
  if (!body) return exitOnErr(ctx, body.error());
  return withClient(ctx, [&](client::Client& c) { return c.CreateSchedule(*body); });
}

int runScheduleUpdate(Context& ctx, const BodyFlags& flags) {
  auto body = readScheduleBody(*flags.body, *flags.file);
  if (!body) return exitOnErr(ctx, body.error());
  return withClient(ctx, [&](client::Client& c) { return c.UpdateSchedule(ctx.args[0], *body); });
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
  create.handler = [flags = addBodyFlags(create)](Context& ctx) { return runScheduleCreate(ctx, flags); };
  Command& update = schedules.add("update <schedule-id>",
                                  "Update a message schedule (JSON via --body or --file)", ArgRule::exactlyOne);
  update.handler = [flags = addBodyFlags(update)](Context& ctx) { return runScheduleUpdate(ctx, flags); };
  schedules.add("delete <schedule-id>", "Delete a message schedule", ArgRule::exactlyOne,
                runScheduleDelete);
}

}  // namespace parlora::cli
