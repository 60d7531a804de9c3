#include "cli/bodies.hpp"
#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runCollections(Context& ctx) {
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->ListCollections(ctx.globals.pagesize)) : 1;
}

int runCollectionGet(Context& ctx) {
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->GetCollection(ctx.args[0])) : 1;
}

int runCollectionRecords(Context& ctx) {
  auto client = newClient(ctx);
  if (!client) return 1;
  return printRecordStream(ctx, [&](const auto& restart, const auto& each) {
    return client->ForEachCollectionRecord(ctx.args[0], ctx.globals.pagesize, restart, each);
  });
}

int runCollectionCreate(Context& ctx) {
  auto schema = readJSONObjectFlag(ctx.text("schema"), "--schema");
  if (!schema) return exitOnErr(ctx, schema.error());
  auto client = newClient(ctx);
  if (!client) return 1;
  return printResult(ctx, client->CreateCollection(ctx.text("name"), ctx.text("description"),
                                                   std::move(*schema), ""));
}

}  // namespace

void registerCollections(Command& root) {
  Command& collections =
      root.add("collections", "List company data collections", ArgRule::none, runCollections);
  collections.add("get <collection-id>", "Get one company data collection", ArgRule::exactlyOne,
                  runCollectionGet);
  collections.add("records <collection-id>", "List records in a company data collection",
                  ArgRule::exactlyOne, runCollectionRecords);
  Command& create = collections.add("create", "Create a company data collection", ArgRule::none,
                                    runCollectionCreate);
  create.textFlag("name", "collection name (required)").required = true;
  create.textFlag("description", "optional description");
  create.textFlag("schema", "optional JSON Schema object as JSON string");
}

}  // namespace parlora::cli
