/*
 * Drives the export from scope words to files on disk. ParseScopes turns the words into a set, and
 * Run fetches the profile, creates the company folder and hands its path to each chosen step. The
 * profile is needed whatever the scopes are, since it names the folder, and dumpCompany reuses it
 * instead of asking again. A failing step ends the run at once.
 */
#include "dump/export.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "dump/fsutil.hpp"
#include "dump/record_yaml.hpp"
#include "dump/steps.hpp"
#include "dump/yaml.hpp"
#include "platform/interrupt.hpp"
#include "platform/paths.hpp"
#include "support/text.hpp"

namespace parlora::dump {
namespace {

constexpr std::string_view kAll = "all";
constexpr std::array<std::string_view, 5> kScopeWords = {"company", "agents", "records", "whatsapp_accounts",
                                                         kAll};

// The folder name: the company's trimmed name, or "company".
std::string companyFolderName(const client::Profile& profile) {
  // The name returned here is not yet fit for a path; UniqueDir sanitizes it, so "Acme / Co"
  // becomes the folder Acme_Co.
  if (profile.Companies && profile.Companies->Name) {
    const std::string_view name = text::trimSpace(*profile.Companies->Name);
    if (!name.empty()) return std::string(name);
  }
  return "company";
}

yaml::Node companyNode(const std::optional<client::ProfileCompany>& company) {
  // Without a company the file still has its "company" key, holding {} rather than a list of
  // nulls.
  if (!company) return yaml::Node::mapping({});
  return yaml::Node::mapping({
      {"country", yaml::Node::optText(company->Country)},
      {"email", yaml::Node::optText(company->Email)},
      {"name", yaml::Node::optText(company->Name)},
      {"phone", yaml::Node::optText(company->Phone)},
      {"website", yaml::Node::optText(company->Website)},
  });
}

}  // namespace

bool Options::wants(std::string_view scope) const {
  return Scopes.empty() || Scopes.contains(std::string(kAll)) || Scopes.contains(std::string(scope));
}

parlora::Result<Options> ParseScopes(const std::vector<std::string>& args) {
  Options opts;
  if (args.empty()) {
    opts.Scopes.insert(std::string(kAll));
    return opts;
  }
  for (const std::string& arg : args) {
    std::string word = text::toLower(text::trimSpace(arg));
    // The cleaned word is compared, but the error quotes the argument as given: " Agents " is
    // accepted as agents, while an empty argument fails. Repeated words collapse in the set.
    if (std::find(kScopeWords.begin(), kScopeWords.end(), word) == kScopeWords.end()) {
      return fail("unknown dump scope " + text::quote(arg) +
                  " (want company, agents, records, whatsapp_accounts, all)");
    }
    opts.Scopes.insert(std::move(word));
  }
  return opts;
}

parlora::Result<Result> Run(client::Client& c, std::string_view outDir, const Options& opts,
                            const ProgressFn& progress) {
  const std::string out = outDir.empty() ? "." : std::string(outDir);
  report(progress, "profile", "fetching");
  // Fetched before anything is created, so a failure here leaves no folder behind.
  PARLORA_TRY_ASSIGN(auto profile, c.GetProfile());
  // The folder is made and told with no interruption between, so that what
  // an interrupted run says about it is true.
  std::optional<platform::InterruptsHeld> held(std::in_place);
  auto root = UniqueDir(out, companyFolderName(profile));
  if (!root) return fail(Error::wrap("create company folder: ", root.error()));
  if (progress) progress(Progress{"profile", "created the company folder", 0, 0, {}, *root});
  // Released before the steps start, so that their requests and writes can be interrupted. On the
  // error return above, the destructor of `held` does this.
  held.reset();

  Result result{*root, {}};
  // A step that fails returns its error in place of `result`, so warnings gathered earlier are
  // dropped with it, for instance when whatsapp_accounts fails after records.
  if (opts.wants("company")) {
    PARLORA_TRY(dumpCompany(c, *root, profile, progress));
  }
  if (opts.wants("agents")) {
    PARLORA_TRY(dumpAgents(c, *root, progress));
  }
  if (opts.wants("records")) {
    PARLORA_TRY_ASSIGN(auto warnings, dumpRecords(c, *root, progress));
    result.Warnings.insert(result.Warnings.end(), warnings.begin(), warnings.end());
  }
  if (opts.wants("whatsapp_accounts")) {
    PARLORA_TRY(dumpWhatsAppAccounts(c, *root, progress));
  }
  return result;
}

Status dumpCompany(client::Client& c, const std::string& root, const client::Profile& profile,
                   const ProgressFn& progress) {
  report(progress, "company", "fetching settings");
  // The settings are fetched before the file is written, so a failed request leaves no
  // company.yml.
  PARLORA_TRY_ASSIGN(auto settings, c.GetSettings());
  const yaml::Node doc = yaml::Node::mapping({
      {"company", companyNode(profile.Companies)},
      {"profile", yaml::Node::mapping({
                      {"email", yaml::Node::optText(profile.Email)},
                      {"first_name", yaml::Node::optText(profile.FirstName)},
                      {"last_name", yaml::Node::optText(profile.LastName)},
                  })},
      {"settings", recordNode(settings)},
  });
  return WriteFile(platform::joinPath(root, "company.yml"), yaml::WriteYAML(doc));
}

}  // namespace parlora::dump
