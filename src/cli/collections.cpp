#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runCollections(Context& ctx) { return notImplemented(ctx); }
int runCollectionGet(Context& ctx) { return notImplemented(ctx); }
int runCollectionRecords(Context& ctx) { return notImplemented(ctx); }
int runCollectionCreate(Context& ctx) { return notImplemented(ctx); }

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
