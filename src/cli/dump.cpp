#include "cli/commands.hpp"
#include "cli/root.hpp"
#include "dump/export.hpp"

namespace parlora::cli {
namespace {

// Scopes, then the client, then the export; warnings on stderr, the company
// folder on stdout. Failures to print these lines do not change the status.
int runDump(Context& ctx, const FlagRef<std::string>& out) {
  auto scopes = dump::ParseScopes(ctx.args);
  if (!scopes) return exitOnErr(ctx, scopes.error());
  auto client = newClient(ctx);
  if (!client) return exitOnErr(ctx, client.error());
  auto result = dump::Run(*client, *out, *scopes);
  if (!result) return exitOnErr(ctx, result.error());
  std::string warnings;
  for (const std::string& w : result->Warnings) warnings += "warning: " + w + "\n";
  writeErr(ctx, warnings);
  (void)writeOut(ctx, result->RootPath + "\n");
  return 0;
}

}  // namespace

void registerDump(Command& root) {
  Command& dump = root.add("dump [scopes...]",
                           "Export company config to a folder (agents, records, WhatsApp accounts)",
                           ArgRule::any);
  dump.description =
      "Export a company account from /rest-api into a portable folder tree.\n"
      "\n"
      "Scopes (optional; default all): company, agents, records, whatsapp_accounts, all.\n"
      "\n"
      "Layout under --out/{company-name}/:\n"
      "  company.yml\n"
      "  agents/{name}/agent.yml\n"
      "  agents/{name}/instructions.md\n"
      "  agents/{name}/functions/{fn}.yml\n"
      "  agents/{name}/functions/{fn}_code.js   # CODE handlers\n"
      "  records/{collection}/collection.yml\n"
      "  records/{collection}/{collection}_items.csv\n"
      "  whatsapp_accounts/{phone}.yaml";
  dump.handler = [out = dump.textFlag("out", "output directory (company folder is created inside)", ".")](
                     Context& ctx) { return runDump(ctx, out); };
  dump.validArgs = {"company", "agents", "records", "whatsapp_accounts", "all"};
}

}  // namespace parlora::cli
