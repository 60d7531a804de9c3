#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runProfile(Context& ctx) { return notImplemented(ctx); }
int runProfileUpdate(Context& ctx) { return notImplemented(ctx); }

}  // namespace

void registerProfile(Command& root) {
  Command& profile =
      root.add("profile", "Get company + user profile (no password)", ArgRule::none, runProfile);
  Command& update = profile.add("update", "Update company + user profile (JSON via --body or --file)",
                                ArgRule::none, runProfileUpdate);
  update.textFlag("body", "JSON request body");
  update.textFlag("file", "path to JSON request body file");
}

}  // namespace parlora::cli
