#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runSettings(Context& ctx) {
  return withClient(ctx, [](client::Client& c) { return c.GetSettings(); });
}

}  // namespace

void registerSettings(Command& root) {
  Command& settings = root.add("settings", "Get company settings (commands / auto-start; no tokens)",
                               ArgRule::none, runSettings);
  Command& update = settings.add("update", "Update company settings (JSON via --body or --file)");
  setBodyHandler(update, [](client::Client& c, const Context&, const json::Value& body) {
    return c.UpdateSettings(body);
  });
}

}  // namespace parlora::cli
