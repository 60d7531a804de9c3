#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runRecords(Context& ctx) { return notImplemented(ctx); }
int runRecordGet(Context& ctx) { return notImplemented(ctx); }
int runRecordCreate(Context& ctx) { return notImplemented(ctx); }

}  // namespace

void registerRecords(Command& root) {
  Command& records = root.add("records", "List company data records", ArgRule::none, runRecords);
  records.textFlag("collection", "optional collection UUID filter");
  records.add("get <record-id>", "Get one company data record", ArgRule::exactlyOne, runRecordGet);
  Command& create =
      records.add("create", "Create a company data record", ArgRule::none, runRecordCreate);
  create.textFlag("collection", "parent collection UUID (required)").required = true;
  create.textFlag("name", "record name (required)").required = true;
  create.textFlag("title", "optional title");
  create.textFlag("description", "optional description");
  create.textFlag("data", "optional data JSON object string");
}

}  // namespace parlora::cli
