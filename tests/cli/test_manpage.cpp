// Man pages made from the command tree: roff escaping, the form of a page,
// and one page per listed command.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/body_doc.hpp"
#include "cli/manpage.hpp"
#include "cli/root.hpp"
#include "client/http.hpp"
#include "support/json.hpp"

namespace parlora::cli {
namespace {

TEST(ManPage, RoffText) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"plain words", "plain words"},
      {"--base-url", "\\-\\-base\\-url"},
      {"a\\b", "a\\eb"},
      {".starts with a dot", "\\&.starts with a dot"},
      {"'quoted", "\\&'quoted"},
      {"one\n.two\n'three", "one\n\\&.two\n\\&'three"},
      {"mid.dle don't", "mid.dle don't"},
      {"q \u2265 3, 1\u2013100, caf\u00e9, \U0001F600", "q \\[u2265] 3, 1\\[u2013]100, caf\\[u00E9], \\[u1F600]"},
      {"bad \xff byte", "bad \\[uFFFD] byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(roffText(c.in), c.want) << c.in;
}

TEST(ManPage, PageOfACommand) {
  const RootCommand root = buildRoot({});
  const std::vector<ManPage> pages = manPages(*root.command, "1.2.3");
  const ManPage* update = nullptr;
  for (const ManPage& p : pages) {
    if (p.fileName == "parlora-accounts-update.1") update = &p;
  }
  ASSERT_NE(update, nullptr);
  const std::string head = update->text.substr(0, update->text.find(".SH \"REQUEST BODY\"\n"));
  EXPECT_EQ(head,
            ".\\\" Made from the command tree of parlora when it was built.\n"
            ".TH \"PARLORA\\-ACCOUNTS\\-UPDATE\" \"1\" \"\" \"parlora 1.2.3\" \"User Commands\"\n"
            ".nh\n.ad l\n"
            ".SH NAME\n"
            "parlora\\-accounts\\-update \\- Update WhatsApp account online schedule (JSON via \\-\\-body or \\-\\-file)\n"
            ".SH SYNOPSIS\n.nf\n"
            "\\fBparlora accounts update\\fR <account\\-id> [flags]\n"
            ".fi\n"
            ".SH DESCRIPTION\n"
            "Update WhatsApp account online schedule (JSON via \\-\\-body or \\-\\-file)\n"
            ".SH OPTIONS\n"
            ".TP\n\\fB\\-\\-body\\fR \\fIstring\\fR\nJSON request body\n"
            ".TP\n\\fB\\-\\-file\\fR \\fIstring\\fR\npath to JSON request body file\n"
            ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nhelp for update\n"
            ".SS \"Global options\"\n"
            ".TP\n\\fB\\-\\-base\\-url\\fR \\fIstring\\fR\nAPI base URL (env PARLORA_BASE_URL) (default \"" +
                roffText(DefaultBaseURL) +
                "\")\n"
                ".TP\n\\fB\\-\\-pagesize\\fR \\fIint\\fR\noptional pagesize (1\\[u2013]100; server default 100)\n"
                ".TP\n\\fB\\-\\-token\\fR \\fIstring\\fR\nREST API bearer token (env PARLORA_TOKEN)\n");
  EXPECT_TRUE(update->text.ends_with(".SH \"SEE ALSO\"\n\\fBparlora\\-accounts\\fR(1)\n")) << update->text;
}

TEST(ManPage, EveryPageHasItsSectionsInOrder) {
  const RootCommand root = buildRoot({});
  const std::vector<ManPage> pages = manPages(*root.command, "1");
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.front().fileName, "parlora.1");
  for (const ManPage& p : pages) {
    size_t at = 0;
    for (const char* section : {".SH NAME\n", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n", ".SH OPTIONS\n",
                                ".SH ENVIRONMENT\n", ".SH \"EXIT STATUS\"\n", ".SH EXAMPLES\n",
                                ".SH \"SEE ALSO\"\n"}) {
      const size_t next = p.text.find(section, at);
      EXPECT_NE(next, std::string::npos) << p.fileName << " lacks " << section;
      at = next == std::string::npos ? at : next;
    }
  }
  // The root's page lists its commands with their pages.
  EXPECT_NE(pages.front().text.find(".SH COMMANDS\n.TP\n\\fBaccounts\\fR\nList company WhatsApp accounts; see "
                                    "\\fBparlora\\-accounts\\fR(1).\n"),
            std::string::npos);
}

// The commands of the tree that have a page, the root first.
void collectListed(const Command& cmd, std::vector<const Command*>& out) {
  out.push_back(&cmd);
  for (const Command* c : cmd.listedChildren()) collectListed(*c, out);
}

std::string section(const std::string& page, const std::string& heading) {
  const size_t begin = page.find(heading);
  if (begin == std::string::npos) return {};
  const size_t end = page.find("\n.SH ", begin + heading.size());
  return page.substr(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
}

TEST(ManPage, BodiesExamplesAndSectionsOfACommand) {
  Command root("tool", "A tool");
  Command& make = root.add("make <id>", "Make a thing", ArgRule::exactlyOne, [](Context&) { return 0; });
  make.body = BodyDoc{
      .intro = "The thing.",
      .keys = {{"name", "string", "its name"}, {"size", "integer or null", ""}, {"-x", "", "odd"}},
      .rules = {{.keys = {"name"}, .when = ""}, {.keys = {"size", "-x"}, .when = "for a big thing"}},
      .example = "{\n  \"name\": \"a\\b\"\n}",
      .exampleArgs = {"7"},
      .more = {{.title = "size", .intro = "Sizes:", .entries = {{".s", "", "small"}}, .outro = "Or none."}},
  };
  make.sections = {{.title = "NOTES", .intro = "One.\n\n  kept as is", .entries = {}, .outro = {}}};
  make.examples = {{"Make one:", "tool make 1\n  --more"}};
  const std::string page = manPages(root, "1").back().text;
  EXPECT_EQ(section(page, ".SH \"REQUEST BODY\"\n"),
            ".SH \"REQUEST BODY\"\n"
            "The thing.\n"
            ".TP\n\\fBname\\fR \\fIstring\\fR, required\nits name\n"
            ".TP\n\\fBsize\\fR \\fIinteger or null\\fR\n\\&\n"
            ".TP\n\\fB\\-x\\fR\nodd\n"
            ".PP\nThe body must have:\n"
            ".IP \\(bu 2\n\\fBname\\fR\n"
            ".IP \\(bu 2\nat least one of \\fBsize\\fR or \\fB\\-x\\fR, for a big thing\n"
            ".PP\nA valid body, as EXAMPLES sends it:\n"
            ".PP\n.RS 4\n.nf\n{\n  \"name\": \"a\\eb\"\n}\n.fi\n.RE\n"
            ".SS \"size\"\nSizes:\n.TP\n\\fB\\&.s\\fR\nsmall\n.PP\nOr none.\n");
  EXPECT_EQ(section(page, ".SH \"NOTES\"\n"), ".SH \"NOTES\"\nOne.\n.PP\n.nf\n  kept as is\n.fi\n");
  EXPECT_EQ(section(page, ".SH EXAMPLES\n"),
            ".SH EXAMPLES\n"
            "Send the body shown under REQUEST BODY from a file:\n"
            ".PP\n.RS 4\n.nf\ncat >body.json <<'EOF'\n{\n  \"name\": \"a\\eb\"\n}\nEOF\n"
            "tool make 7 \\-\\-file body.json\n.fi\n.RE\n"
            ".PP\nMake one:\n.PP\n.RS 4\n.nf\ntool make 1\n  \\-\\-more\n.fi\n.RE\n");
}

// Every command that takes --body has its body documented: each key with a
// JSON type (a key its record does not have gets none), requirements that
// name listed keys, and an example that is a JSON object meeting them, with
// the positional words the command needs.
TEST(ManPage, EveryBodyIsDocumented) {
  const RootCommand root = buildRoot({});
  std::vector<const Command*> commands;
  collectListed(*root.command, commands);
  size_t documented = 0;
  for (const Command* cmd : commands) {
    const bool takesBody = cmd->findFlag("body") != nullptr && cmd->findFlag("file") != nullptr;
    ASSERT_EQ(takesBody, cmd->body.has_value()) << cmd->path();
    if (!cmd->body) continue;
    ++documented;
    const BodyDoc& doc = *cmd->body;
    std::vector<std::string> keys;
    for (const ManEntry& k : doc.keys) {
      EXPECT_FALSE(k.type.empty()) << cmd->path() << ": " << k.term;
      keys.push_back(k.term);
    }
    auto example = json::parse(doc.example);
    ASSERT_TRUE(example && example->isObject()) << cmd->path() << ": " << doc.example;
    for (const json::Member& m : example->asObject()) {
      EXPECT_NE(std::find(keys.begin(), keys.end(), m.key), keys.end()) << cmd->path() << ": " << m.key;
    }
    for (const BodyRule& rule : doc.rules) {
      bool met = false;
      for (const std::string& key : rule.keys) {
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << cmd->path() << ": " << key;
        met = met || example->find(key) != nullptr;
      }
      if (rule.when.empty()) {
        EXPECT_TRUE(met) << cmd->path() << ": the example lacks " << rule.keys.front();
      }
    }
    EXPECT_EQ(doc.exampleArgs.size(), cmd->args == ArgRule::exactlyOne ? 1u : 0u) << cmd->path();
  }
  EXPECT_EQ(documented, 6u);  // accounts, schedules (2), settings and profile update; send-message
}

// Every page shows examples of its own command, each in a block of its own.
TEST(ManPage, EveryPageHasExamplesOfItsCommand) {
  const RootCommand root = buildRoot({});
  std::vector<const Command*> commands;
  collectListed(*root.command, commands);
  for (const Command* cmd : commands) {
    const std::string text = manPages(*cmd, "1").front().text;
    const std::string examples = section(text, ".SH EXAMPLES\n");
    EXPECT_NE(examples.find(".nf\n"), std::string::npos) << cmd->path();
    EXPECT_NE(examples.find(roffText(cmd->path())), std::string::npos) << cmd->path() << "\n" << examples;
  }
}

TEST(ManPage, TheRootPageHasEnvironmentAndLimits) {
  const RootCommand root = buildRoot({});
  const std::string page = manPages(*root.command, "1").front().text;
  for (const char* variable : {"PARLORA_TOKEN", "PARLORA_BASE_URL", "PARLORA_DEBUG", "HTTPS_PROXY", "HTTP_PROXY",
                               "NO_PROXY", "SSL_CERT_FILE", "SSL_CERT_DIR"}) {
    EXPECT_NE(section(page, ".SH ENVIRONMENT\n").find(roffText(variable)), std::string::npos) << variable;
  }
  const std::string limits = section(page, ".SH \"LIMITS\"\n");
  for (const std::string& figure :
       {std::string("100 items"), std::to_string(client::Options{}.timeout.count() / 1000) + " seconds",
        std::to_string(client::kMaxBodyBytes >> 20) + " MiB"}) {
    EXPECT_NE(limits.find(figure), std::string::npos) << figure << "\n" << limits;
  }
}

}  // namespace
}  // namespace parlora::cli
