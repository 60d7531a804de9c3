/*
 * Registers the collections command group: listing, fetching one, streaming a collection's records
 * and creating a collection. The handlers reach the service through withClient and return its exit
 * status. Creation differs from the rest in having flags of its own, whose handles are made at
 * registration and read when the handler runs.
 */
#include "cli/bodies.hpp"
#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

struct CreateFlags {
  FlagRef<std::string> name;
  FlagRef<std::string> description;
  FlagRef<std::string> schema;
};

int runCollections(Context& ctx) {
  return withClient(ctx, [&](client::Client& c) { return c.ListCollections(ctx.globals.pagesize); });
}

int runCollectionGet(Context& ctx) {
  return withClient(ctx, [&](client::Client& c) { return c.GetCollection(ctx.args[0]); });
}

// Two layers of callbacks: printRecordStream supplies `restart` and `each`, and the client call
// receives both, so records are passed on for printing instead of being returned here as one list.
int runCollectionRecords(Context& ctx) {
  return withClient(ctx, [&](client::Client& c) {
    return printRecordStream(ctx, [&](const auto& restart, const auto& each) {
      return c.ForEachCollectionRecord(ctx.args[0], ctx.globals.pagesize, restart, each);
    });
  });
}

int runCollectionCreate(Context& ctx, const CreateFlags& flags) {
  // The schema is parsed before withClient is entered, so malformed JSON ends the command without
  // a create request.
  auto schema = readJSONObjectFlag(*flags.schema, "--schema");
  if (!schema) return exitOnErr(ctx, schema.error());
  return withClient(ctx, [&](client::Client& c) {
    return c.CreateCollection(
        {.Name = *flags.name, .Description = *flags.description, .Schema = std::move(*schema), .Status = ""});
  });
}

}  // namespace

void registerCollections(Command& root) {
  Command& collections =
      root.add("collections", "List company data collections", ArgRule::none, runCollections);
  collections.examples = {{"List the data collections:", "parlora collections"}};
  Command& get = collections.add("get <collection-id>", "Get one company data collection", ArgRule::exactlyOne,
                                 runCollectionGet);
  get.examples = {{"Show one collection with its JSON Schema:",
                   "parlora collections get 7cbe9b5c-c6ad-479f-8466-89d900d304ba"}};
  Command& records = collections.add("records <collection-id>", "List records in a company data collection",
                                     ArgRule::exactlyOne, runCollectionRecords);
  records.examples = {{"The records of one collection:",
                       "parlora collections records 7cbe9b5c-c6ad-479f-8466-89d900d304ba"}};
  // Added without a handler because the handler needs the flag handles, which exist only once the
  // command does; it is set last.
  Command& create = collections.add("create", "Create a company data collection");
  create.examples = {
      {"Create a collection whose records need a company and a number of bags:",
       "parlora collections create --name 'Wholesale Orders' --description 'Standing orders of cafes' \\\n"
       "  --schema '{\"type\": \"object\", \"required\": [\"company\", \"bags\"], "
       "\"properties\": {\"company\": {\"type\": \"string\"}, \"bags\": {\"type\": \"integer\"}}}'"},
      {"The same with the JSON Schema in a file (--schema takes JSON text, not a file name):",
       "echo '{\"type\": \"object\"}' >schema.json\n"
       "parlora collections create --name 'Tasting Notes' --schema \"$(cat schema.json)\""}};
  const CreateFlags flags{
      .name = create.textFlag("name", "collection name (required)").required(),
      .description = create.textFlag("description", "optional description"),
      .schema = create.textFlag("schema", "optional JSON Schema object as JSON string"),
  };
  // The handles are captured by value since `flags` ends with this function, while the flags they
  // refer to live on in the command.
  create.handler = [flags](Context& ctx) { return runCollectionCreate(ctx, flags); };
}

}  // namespace parlora::cli
