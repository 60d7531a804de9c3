// Man pages made from the command tree: roff escaping, the form of a page,
// and one page per listed command.
#include <gtest/gtest.h>

#include <string>

#include "cli/manpage.hpp"
#include "cli/root.hpp"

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
  const std::string head = update->text.substr(0, update->text.find(".SH ENVIRONMENT\n"));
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
                                ".SH ENVIRONMENT\n", ".SH \"EXIT STATUS\"\n", ".SH \"SEE ALSO\"\n"}) {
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

}  // namespace
}  // namespace parlora::cli
