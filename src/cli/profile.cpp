/*
 * Shows the user's profile with the company's details, and updates both from one JSON body. The
 * keys documented for that body are gathered from two client records, the company's being listed
 * under the "companies" key.
 */
#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runProfile(Context& ctx) {
  return withClient(ctx, [](client::Client& c) { return c.GetProfile(); });
}

// The fields of the Profile record, with those of its company record.
BodyDoc profileBody() {
  using client::Profile;
  BodyDoc doc{
      .intro = "The body sets the user's profile and the company's details. Every key is optional.",
      .keys = recordKeys<Profile>({"first_name", "last_name", "email"}),
      .rules = {},
      .example = "{\n"
                 "  \"first_name\": \"Mei Lin\",\n"
                 "  \"companies\": {\n"
                 "    \"website\": \"https://harbourline.example.com\",\n"
                 "    \"phone\": \"+65 5550 0100\"\n"
                 "  }\n"
                 "}",
      .exampleArgs = {},
      .more = {},
  };
  // Pushed before the company's own keys, since its text refers to "the keys below".
  doc.keys.push_back(recordKey<Profile>("companies", "the company, with the keys below"));
  // Each key is taken by value so that its term can be changed and the entry then moved into the
  // list.
  for (ManEntry key : recordKeys<client::ProfileCompany>({"name", "email", "phone", "website", "country"})) {
    // "email" becomes "companies.email", which keeps it apart from the user's own "email" and
    // shows the nesting seen in the example.
    key.term = "companies." + key.term;
    doc.keys.push_back(std::move(key));
  }
  return doc;
}

}  // namespace

void registerProfile(Command& root) {
  Command& profile =
      root.add("profile", "Get company + user profile (no password)", ArgRule::none, runProfile);
  profile.examples = {{"Show the user and the company:", "parlora profile"}};
  Command& update = profile.add("update", "Update company + user profile (JSON via --body or --file)");
  setBodyHandler(update, profileBody(), [](client::Client& c, const Context&, const json::Value& body) {
    return c.UpdateProfile(body);
  });
  update.examples = {{"Change the company's country:",
                      "parlora profile update --body '{\"companies\": {\"country\": \"Singapore\"}}'"}};
}

}  // namespace parlora::cli
