// The WhatsApp accounts tree: whatsapp_accounts/{phone}.yaml, one per account.
#include "dump/fsutil.hpp"
#include "dump/record_yaml.hpp"
#include "dump/steps.hpp"
#include "dump/yaml.hpp"
#include "platform/paths.hpp"
#include "support/text.hpp"

namespace parlora::dump {

// Writes one YAML file per account, named by the trimmed phone number, or by the account's ID when
// the number is absent or blank. The list is fetched before the folder is made, so a failed fetch
// leaves no new folder. A failure midway ends the step and keeps the files already written.
Status dumpWhatsAppAccounts(client::Client& c, const std::string& root, const ProgressFn& progress) {
  constexpr std::string_view kStep = "whatsapp_accounts";
  report(progress, kStep, "fetching accounts");
  PARLORA_TRY_ASSIGN(auto accounts, c.ListAccounts());
  const std::string dir = platform::joinPath(root, "whatsapp_accounts");
  PARLORA_TRY(makeDirAll(dir));
  size_t index = 0;
  for (const client::Account& account : accounts) {
    std::string base = account.ID;
    if (account.PhoneNumber && !text::isBlank(*account.PhoneNumber)) {
      base = std::string(text::trimSpace(*account.PhoneNumber));
    }
    report(progress, kStep, "account", ++index, accounts.size(), base);
    PARLORA_TRY_ASSIGN(auto path, UniqueFilePath(dir, base, ".yaml"));
    PARLORA_TRY(WriteFile(path, yaml::WriteYAML(recordNode(account))));
  }
  return {};
}

}  // namespace parlora::dump
