#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runDump(Context& ctx) { return notImplemented(ctx); }

}  // namespace

void registerDump(Command& root) {
  Command& dump = root.add("dump [scopes...]",
                           "Export company config to a folder (agents, records, WhatsApp accounts)",
                           ArgRule::any, runDump);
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
  dump.textFlag("out", "output directory (company folder is created inside)", ".");
  dump.validArgs = {"company", "agents", "records", "whatsapp_accounts", "all"};
}

}  // namespace parlora::cli
