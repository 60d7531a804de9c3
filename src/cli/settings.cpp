#include "cli/bodies.hpp"
#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runSettings(Context& ctx) {
  return withClient(ctx, [](client::Client& c) { return c.GetSettings(); });
}

int runSettingsUpdate(Context& ctx, const BodyFlags& flags) {
  auto body = readSettingsBody(*flags.body, *flags.file);
  if (!body) return exitOnErr(ctx, body.error());
  return withClient(ctx, [&](client::Client& c) { return c.UpdateSettings(*body); });
}

}  // namespace

void registerSettings(Command& root) {
  Command& settings = root.add("settings", "Get company settings (commands / auto-start; no tokens)",
                               ArgRule::none, runSettings);
  Command& update = settings.add("update", "Update company settings (JSON via --body or --file)");
  update.handler = [flags = addBodyFlags(update)](Context& ctx) { return runSettingsUpdate(ctx, flags); };
}

}  // namespace parlora::cli
