#include "cli/commands.hpp"
#include "cli/interrupt_notice.hpp"
#include "cli/root.hpp"
#include "cli/status_line.hpp"
#include "dump/export.hpp"
#include "support/text.hpp"

namespace parlora::cli {
namespace {

// "records: collection 12/100 Leads", "agents: fetching functions".
std::string progressText(const dump::Progress& p) {
  std::string text = std::string(p.step) + ": " + std::string(p.what);
  if (p.total > 0) text += " " + std::to_string(p.index) + "/" + std::to_string(p.total);
  if (!p.item.empty()) text += " " + std::string(p.item);
  return text;
}

// Scopes, then the client, then the export; warnings on stderr, the company
// folder on stdout. A failure to print the folder is an error; the export
// stays.
// On a terminal (`term` is the TERM variable) a status line shows the
// export's progress meanwhile and is erased before anything else is printed.
int runDump(Context& ctx, const FlagRef<std::string>& out, const std::string& term) {
  auto scopes = dump::ParseScopes(ctx.args);
  if (!scopes) return exitOnErr(ctx, scopes.error());
  return withClient(ctx, [&](client::Client& c) {
    // Ctrl-C says what it leaves; the status line, set up after, is erased first.
    std::optional<InterruptNotice> interrupted(std::in_place, ctx.io.err.fd(),
                                               "interrupted: no export folder was created\n");
    std::optional<StatusLine> status = terminalStatusLine(ctx.io.err, term);
    const dump::ProgressFn progress = [&](const dump::Progress& p) {
      if (!p.folder.empty()) {
        interrupted->set(text::escapeControls("interrupted: the export in " + std::string(p.folder) +
                                             " is incomplete") + "\n");
      }
      if (status) status->show(progressText(p));
    };
    auto result = dump::Run(c, *out, *scopes, progress);
    // The line first: its handler goes back to the notice's.
    status.reset();
    interrupted.reset();
    if (!result) return exitOnErr(ctx, result.error());
    std::string warnings;
    for (const std::string& w : result->Warnings) warnings += "warning: " + w + "\n";
    writeErr(ctx, warnings);
    // The folder's name may carry a number that a script needs: a failure
    // to print it is one, and the message names the folder instead.
    if (Status s = writeOut(ctx, result->RootPath + "\n"); !s) {
      return exitOnErr(ctx, Error(s.error().text() + "; the export is complete in " + result->RootPath));
    }
    return 0;
  });
}

}  // namespace

void registerDump(Command& root, std::string term) {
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
  dump.handler = [term = std::move(term),
                  out = dump.textFlag("out", "output directory (company folder is created inside)", ".")](
                     Context& ctx) { return runDump(ctx, out, term); };
  dump.validArgs = {"company", "agents", "records", "whatsapp_accounts", "all"};
}

}  // namespace parlora::cli
