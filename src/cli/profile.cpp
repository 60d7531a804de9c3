#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runProfile(Context& ctx) {
  return withClient(ctx, [](client::Client& c) { return c.GetProfile(); });
}

}  // namespace

void registerProfile(Command& root) {
  Command& profile =
      root.add("profile", "Get company + user profile (no password)", ArgRule::none, runProfile);
  Command& update = profile.add("update", "Update company + user profile (JSON via --body or --file)");
  setBodyHandler(update, [](client::Client& c, const Context&, const json::Value& body) {
    return c.UpdateProfile(body);
  });
}

}  // namespace parlora::cli
