/*
 * Lists, shows and creates company data records. registerRecords declares the flags and stores
 * handlers that keep the flag handles; the values behind them are read only when a handler runs,
 * after the command line has been parsed. Listing streams its output through printRecordStream,
 * while the other two return a result for withClient to print.
 */
#include "cli/bodies.hpp"
#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

struct CreateFlags {
  FlagRef<std::string> collection;
  FlagRef<std::string> name;
  FlagRef<std::string> title;
  FlagRef<std::string> description;
  FlagRef<std::string> data;
};

int runRecords(Context& ctx, const FlagRef<std::string>& collection) {
  return withClient(ctx, [&](client::Client& c) {
    // printRecordStream reports its own errors and returns an int, which withClient passes on as
    // the exit status instead of printing a result.
    return printRecordStream(ctx, [&](const auto& restart, const auto& each) {
      return c.ForEachRecord(*collection, ctx.globals.pagesize, restart, each);
    });
  });
}

int runRecordGet(Context& ctx) {
  // args[0] exists because the command is registered with ArgRule::exactlyOne, which Execute
  // checks before calling the handler.
  return withClient(ctx, [&](client::Client& c) { return c.GetRecord(ctx.args[0]); });
}

int runRecordCreate(Context& ctx, const CreateFlags& flags) {
  // Read before the client is built, so bad JSON is reported ahead of a missing token and no
  // request is made.
  auto data = readJSONObjectFlag(*flags.data, "--data");
  if (!data) return exitOnErr(ctx, data.error());
  return withClient(ctx, [&](client::Client& c) {
    return c.CreateRecord({.Collection = *flags.collection,
                           .Name = *flags.name,
                           .Title = *flags.title,
                           .Description = *flags.description,
                           .Data = std::move(*data),
                           .Status = ""});
  });
}

}  // namespace

void registerRecords(Command& root) {
  Command& records = root.add("records", "List company data records");
  // The capture both declares the flag and keeps its handle by value, because the handler runs
  // after registerRecords has returned.
  records.handler = [collection = records.textFlag("collection", "optional collection UUID filter")](
                        Context& ctx) { return runRecords(ctx, collection); };
  records.examples = {{"The records of all collections, then those of one:",
                       "parlora records\nparlora records --collection 7cbe9b5c-c6ad-479f-8466-89d900d304ba"}};
  Command& get = records.add("get <record-id>", "Get one company data record", ArgRule::exactlyOne, runRecordGet);
  get.examples = {{"Show one record with its data:", "parlora records get 727ce562-92ae-4166-b56e-87436ffdbd6d"}};
  Command& create = records.add("create", "Create a company data record");
  create.examples = {
      {"Add a record to a collection; its data must satisfy the collection's JSON Schema:",
       "parlora records create --collection 7cbe9b5c-c6ad-479f-8466-89d900d304ba --name kenya-aa \\\n"
       "  --title 'Kenya AA' --data '{\"origin\": \"Kenya\", \"process\": \"washed\", \"stock_kg\": 12.5}'"}};
  const CreateFlags flags{
      .collection = create.textFlag("collection", "parent collection UUID (required)").required(),
      .name = create.textFlag("name", "record name (required)").required(),
      .title = create.textFlag("title", "optional title"),
      .description = create.textFlag("description", "optional description"),
      .data = create.textFlag("data", "optional data JSON object string"),
  };
  // flags is copied into the handler, as the local one is gone by the time it runs.
  create.handler = [flags](Context& ctx) { return runRecordCreate(ctx, flags); };
}

}  // namespace parlora::cli
