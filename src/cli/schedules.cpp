#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runSchedules(Context& ctx) { return notImplemented(ctx); }
int runScheduleGet(Context& ctx) { return notImplemented(ctx); }
int runScheduleCreate(Context& ctx) { return notImplemented(ctx); }
int runScheduleUpdate(Context& ctx) { return notImplemented(ctx); }
int runScheduleDelete(Context& ctx) { return notImplemented(ctx); }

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
