#include "cli/bodies.hpp"
#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runProfile(Context& ctx) {
  return withClient(ctx, [](client::Client& c) { return c.GetProfile(); });
}

int runProfileUpdate(Context& ctx, const BodyFlags& flags) {
  auto body = readProfileBody(*flags.body, *flags.file);
  if (!body) return exitOnErr(ctx, body.error());
  return withClient(ctx, [&](client::Client& c) { return c.UpdateProfile(*body); });
}

}  // namespace

void registerProfile(Command& root) {
  Command& profile =
      root.add("profile", "Get company + user profile (no password)", ArgRule::none, runProfile);
  Command& update = profile.add("update", "Update company + user profile (JSON via --body or --file)");
  update.handler = [flags = addBodyFlags(update)](Context& ctx) { return runProfileUpdate(ctx, flags); };
}

}  // namespace parlora::cli
