#include "cli/bodies.hpp"
#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runSettings(Context& ctx) {
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->GetSettings()) : 1;
}

int runSettingsUpdate(Context& ctx) {
  auto body = readSettingsBody(ctx.text("body"), ctx.text("file"));
  if (!body) return exitOnErr(ctx, body.error());
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->UpdateSettings(*body)) : 1;
}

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
