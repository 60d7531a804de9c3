#include "cli/bodies.hpp"
#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runSchedules(Context& ctx) {
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->ListSchedules(ctx.globals.pagesize, ctx.text("status"))) : 1;
}

int runScheduleGet(Context& ctx) {
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->GetSchedule(ctx.args[0])) : 1;
}

int runScheduleCreate(Context& ctx) {
  auto body = readScheduleBody(ctx.text("body"), ctx.text("file"));
  if (!body) return exitOnErr(ctx, body.error());
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->CreateSchedule(*body)) : 1;
}

int runScheduleUpdate(Context& ctx) {
  auto body = readScheduleBody(ctx.text("body"), ctx.text("file"));
  if (!body) return exitOnErr(ctx, body.error());
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->UpdateSchedule(ctx.args[0], *body)) : 1;
}

int runScheduleDelete(Context& ctx) {
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->DeleteSchedule(ctx.args[0])) : 1;
}

}  // namespace

void registerSchedules(Command& root) {
  Command& schedules =
      root.add("schedules", "List company message schedules", ArgRule::none, runSchedules);
  schedules.textFlag("status", "optional status filter (draft|active|paused|completed|cancelled)");
  schedules.add("get <schedule-id>", "Get one company message schedule", ArgRule::exactlyOne,
                runScheduleGet);
  Command& create = schedules.add("create", "Create a message schedule (JSON via --body or --file)",
                                  ArgRule::none, runScheduleCreate);
  create.textFlag("body", "JSON request body");
  create.textFlag("file", "path to JSON request body file");
  Command& update =
      schedules.add("update <schedule-id>", "Update a message schedule (JSON via --body or --file)",
                    ArgRule::exactlyOne, runScheduleUpdate);
  update.textFlag("body", "JSON request body");
  update.textFlag("file", "path to JSON request body file");
  schedules.add("delete <schedule-id>", "Delete a message schedule", ArgRule::exactlyOne,
                runScheduleDelete);
}

}  // namespace parlora::cli
