#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runSettings(Context& ctx) { return notImplemented(ctx); }
int runSettingsUpdate(Context& ctx) { return notImplemented(ctx); }

}  // namespace

void registerSettings(Command& root) {
  Command& settings = root.add("settings", "Get company settings (commands / auto-start; no tokens)",
                               ArgRule::none, runSettings);
  Command& update = settings.add("update", "Update company settings (JSON via --body or --file)",
                                 ArgRule::none, runSettingsUpdate);
  update.textFlag("body", "JSON request body");
  update.textFlag("file", "path to JSON request body file");
}

}  // namespace parlora::cli
