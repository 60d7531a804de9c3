/*
 * Exports a company account into a folder tree and describes that export in the manual.
 * registerDump puts the command under the root with its flag, scope words, manual sections and a
 * handler that calls runDump. There the scopes are checked first, then the export runs inside
 * withClient while a progress callback feeds both the interrupt notice and the status line. Both
 * are taken down, the status line first, before an error, the warnings or the folder are printed.
 * Parts of the manual text are built from the constants and functions used for the export itself.
 */
#include "cli/commands.hpp"
#include "cli/interrupt_notice.hpp"
#include "cli/root.hpp"
#include "cli/status_line.hpp"
#include "dump/export.hpp"
#include "dump/fsutil.hpp"
#include "support/text.hpp"

namespace parlora::cli {
namespace {

// What an interrupted export says it leaves: before the company folder
// exists, and after (PATH is the folder).
constexpr std::string_view kNoFolderNotice = "interrupted: no export folder was created";
// PATH is a placeholder: incompleteNotice swaps it for the real folder, while the manual prints it
// unchanged. If the word were missing here, find would give npos and replace would throw.
constexpr std::string_view kIncompleteNotice = "interrupted: the export in PATH is incomplete";

// Replaces the first PATH only, so a folder whose own name contains PATH comes through intact. For
// ./Acme the result is "interrupted: the export in ./Acme is incomplete".
std::string incompleteNotice(std::string_view folder) {
  std::string notice(kIncompleteNotice);
  return notice.replace(notice.find("PATH"), 4, folder);
}

// "records: collection 12/100 Leads", "agents: fetching functions".
std::string progressText(const dump::Progress& p) {
  std::string text = std::string(p.step) + ": " + std::string(p.what);
  // The counter appears only with a total above zero, and the item only when it has a name; the
  // second example above has neither.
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
  // A bad scope returns here, before withClient is called at all.
  auto scopes = dump::ParseScopes(ctx.args);
  if (!scopes) return exitOnErr(ctx, scopes.error());
  return withClient(ctx, [&](client::Client& c) {
    // Ctrl-C says what it leaves; the status line, set up after, is erased first.
    std::optional<InterruptNotice> interrupted(std::in_place, ctx.io.err.fd(), std::string(kNoFolderNotice) + "\n");
    std::optional<StatusLine> status = terminalStatusLine(ctx.io.err, term);
    // Refers to the two optionals above and dereferences the notice unchecked, so it may be called
    // only until they are reset below; Run must not keep it for later.
    const dump::ProgressFn progress = [&](const dump::Progress& p) {
      // Until a report carries a folder, the first notice stands. From then on the notice names
      // the folder that an interruption would leave behind.
      if (!p.folder.empty()) {
        // The line break is added after the escaping; added before, it would be escaped like a
        // control character in the folder's name.
        interrupted->set(text::escapeControls(incompleteNotice(p.folder)) + "\n");
      }
      if (status) status->show(progressText(p));
    };
    auto result = dump::Run(c, *out, *scopes, progress);
    // The line first: its handler goes back to the notice's.
    status.reset();
    // The notice goes as soon as the export has ended, whatever its result, because its text would
    // call a finished folder incomplete.
    interrupted.reset();
    if (!result) return exitOnErr(ctx, result.error());
    std::string warnings;
    for (const std::string& w : result->Warnings) warnings += "warning: " + w + "\n";
    // The outcome of this write is not looked at, so warnings that cannot be printed leave the
    // exit status alone, unlike the folder line below.
    writeErr(ctx, warnings);
    // The folder's name may carry a number that a script needs: a failure
    // to print it is one, and the message names the folder instead.
    if (Status s = writeOut(ctx, result->RootPath + "\n"); !s) {
      return exitOnErr(ctx, Error(s.error().text() + "; the export is complete in " + result->RootPath));
    }
    return 0;
  });
}

// The keys of a record written whole as YAML: its field names in lower case.
template <class R>
std::string yamlKeys() {
  // The default-made R serves only to walk its fields; their values are ignored. A field added to
  // the record therefore shows up in the manual without an edit here.
  std::string keys;
  client::forEachField(R{}, [&](std::string_view name, std::string_view, const auto&) {
    keys += (keys.empty() ? "" : ", ") + text::toLower(name);
  });
  return keys;
}

// The CSV columns and the page size come from the exporter's constants, so changing those changes
// this section too. The file paths and the scope names are plain text and have to be kept in step
// by hand.
ManSection layoutSection() {
  std::string columns;
  for (const std::string_view c : dump::kRecordColumns) columns += (columns.empty() ? "" : ", ") + std::string(c);
  const std::string pageSize = std::to_string(dump::kExportPageSize);
  return ManSection{
      .title = "EXPORT LAYOUT",
      .intro = "Each run creates a new company folder under --out, named after the company (company when it has "
               "no name), and never writes into an existing one. In it:",
      .entries =
          {{"company.yml", "",
            "the company (country, email, name, phone, website), the user's profile (email, first_name, "
            "last_name) and the settings (" +
                yamlKeys<client::Settings>() + ")"},
           {"agents/{name}/agent.yml", "",
            "one folder per agent, draft and archived ones included: its settings and the names of its functions"},
           {"agents/{name}/instructions.md", "", "its system instructions, as they are"},
           {"agents/{name}/functions/{fn}.yml", "", "one file per function linked to the agent"},
           {"agents/{name}/functions/{fn}_code.js", "", "the code of a function whose handler is CODE, as it is"},
           {"agents/_unlinked/", "", "the functions linked to no exported agent, in the same form"},
           {"records/{collection}/collection.yml", "", "one folder per data collection: the collection with its "
                                                      "JSON Schema"},
           {"records/{collection}/{collection}_items.csv", "",
            "its records, one per line after a header line: the columns " + columns +
                " as far as some record has them, then every other key in byte order; a list or an object is "
                "written as JSON"},
           {"whatsapp_accounts/{phone}.yaml", "",
            "one file per WhatsApp account, named by its phone number (its id when it has none): " +
                yamlKeys<client::Account>()}},
      .outro = "The scopes company, agents, records and whatsapp_accounts choose which of these are written. "
               "The collections, and the records of each collection, are fetched with " +
               pageSize + " items per request, the most the service gives; when a list comes back with " + pageSize +
               " items, a warning: line says that the export may be cut short.",
  };
}

// Runs the sample names through SanitizeName while the section is built, so the results shown are
// the function's own. The rule in the intro is prose and must be updated with it.
ManSection namesSection() {
  ManSection s{.title = "NAMES",
               .intro = "Names from the service become safe folder and file names: white space at both ends is "
                        "removed, every run of characters other than ASCII letters, digits, ., _ and - becomes one "
                        "_, and leading and trailing . and _ are removed; a name that comes out empty is " +
                        std::string(dump::kUnnamed) + ". For example:",
               .entries = {},
               .outro = {}};
  // Each sample shows one part of the rule. In "Café Nimbus" the é and the blank form one run,
  // giving Caf_Nimbus; "-flag" keeps its hyphen; "!!!" becomes a single _, which is then removed,
  // so the name is empty and the fallback applies.
  for (const std::string_view name : {"Harbourline Coffee Roasters", "Sales/Support", "Café Nimbus",
                                      " __init__ ", "-flag", "!!!"}) {
    s.entries.push_back({text::quote(name), "", dump::SanitizeName(name)});
  }
  const std::string company = dump::SanitizeName("Harbourline Coffee Roasters");
  s.outro = "When a name is taken, _2, _3, ... is added to it: a second export of the same company into the same "
            "--out creates " + company + "_2, a third " + company + "_3, and two agents whose names give " +
            dump::SanitizeName("Barista Bot") + " get " + dump::SanitizeName("Barista Bot") + " and " +
            dump::SanitizeName("Barista Bot") + "_2.";
  return s;
}

ManSection interruptionSection() {
  return ManSection{
      .title = "INTERRUPTED EXPORTS",
      .intro = "Ctrl-C (SIGINT), SIGTERM and SIGHUP stop the export at once. Every file it finished stays. A file "
               "is written under a hidden name beside its own (.NAME.tmpXXXXXX) and moved to its name only once "
               "complete; the one being written is removed, so no file of the export is ever cut short. One line "
               "on standard error says what is left, before the company folder exists and after:\n"
               "\n"
               "  " + std::string(kNoFolderNotice) + "\n"
               "  " + std::string(kIncompleteNotice) + "\n"
               "\n"
               "The exit status is 130 after Ctrl-C; SIGTERM and SIGHUP end the process by that signal. Any other "
               "failure (a refused request, a full disk) also stops the export, leaves what was written and ends "
               "with an error: line and status 1.",
      .entries = {},
      .outro = {},
  };
}

}  // namespace

// Takes `term` by value because the handler outlives this call: the text is moved into the closure
// and read when the command runs.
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
  // The capture is evaluated now, not when the handler runs, so --out is registered before any
  // words are parsed. The handler later reads its parsed value through `out`.
  dump.handler = [term = std::move(term),
                  out = dump.textFlag("out", "output directory (company folder is created inside)", ".")](
                     Context& ctx) { return runDump(ctx, out, term); };
  // ArgRule::any lets every word through, so this list does not reject anything; ParseScopes
  // judges the words in runDump. A new scope has to be added in both places and in the texts
  // above.
  dump.validArgs = {"company", "agents", "records", "whatsapp_accounts", "all"};
  dump.sections = {layoutSection(), namesSection(), interruptionSection()};
  dump.examples = {{"Export the whole company into the folder exports and see what was written:",
                    "parlora dump --out exports\nfind exports -maxdepth 2 | sort"},
                   {"Export only the agents and the data collections:", "parlora dump --out exports agents records"}};
}

}  // namespace parlora::cli
