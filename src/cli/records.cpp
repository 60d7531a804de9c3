#include "cli/bodies.hpp"
#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runRecords(Context& ctx) {
  auto client = newClient(ctx);
  if (!client) return 1;
  return printRecordStream(ctx, [&](const auto& restart, const auto& each) {
    return client->ForEachRecord(ctx.text("collection"), ctx.globals.pagesize, restart, each);
  });
}

int runRecordGet(Context& ctx) {
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->GetRecord(ctx.args[0])) : 1;
}

int runRecordCreate(Context& ctx) {
  auto data = readJSONObjectFlag(ctx.text("data"), "--data");
  if (!data) return exitOnErr(ctx, data.error());
  auto client = newClient(ctx);
  if (!client) return 1;
  return printResult(ctx, client->CreateRecord(ctx.text("collection"), ctx.text("name"), ctx.text("title"),
                                               ctx.text("description"), std::move(*data), ""));
}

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
