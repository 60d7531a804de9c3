#include "cli/bodies.hpp"
#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runProfile(Context& ctx) {
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->GetProfile()) : 1;
}

int runProfileUpdate(Context& ctx) {
  auto body = readProfileBody(ctx.text("body"), ctx.text("file"));
  if (!body) return exitOnErr(ctx, body.error());
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->UpdateProfile(*body)) : 1;
}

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
