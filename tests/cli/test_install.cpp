// The installed tool: `cmake --install` into a temporary DESTDIR puts the
// program, one man page per command, the completion scripts, the licence
// and the README in place; every page renders without a warning, and the installed bash
// completion works in a real bash against the installed program.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/root.hpp"
#include "testkit/process.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::cli {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
TEST(Install, LayoutPagesAndCompletions) {
  GTEST_SKIP() << "installs the Linux layout (man pages, bash completion); the Windows download is a zip";
}
#else
// Runs `argv` to its end; its standard error goes into `out` with its
// standard output.
testkit::ProcessResult runTool(const std::vector<std::string>& argv, testkit::ProcessOptions options) {
  options.stderrTo = testkit::StderrTo::withStdout;
  return testkit::runProcess(argv, std::move(options), std::chrono::minutes(2));
}

// The test's own environment.
const testkit::ProcessOptions kInherit{.envFrom = testkit::EnvFrom::parent};

bool haveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The page names of every listed command of the tool.
std::set<std::string> expectedPages() {
  const RootCommand root = buildRoot({});
  std::set<std::string> names;
  std::vector<const Command*> todo{root.command.get()};
  while (!todo.empty()) {
    const Command* c = todo.back();
    todo.pop_back();
    std::string name = c->path();
    std::replace(name.begin(), name.end(), ' ', '-');
    names.insert(name + ".1");
    for (const Command* child : c->listedChildren()) todo.push_back(child);
  }
  return names;
}

TEST(Install, LayoutPagesAndCompletions) {
  testkit::TempDir dir;
  const fs::path dest = dir.path() / "dest";
  testkit::ProcessResult r = runTool(
      {PARLORA_CMAKE_COMMAND, "--install", PARLORA_BUILD_DIR, "--prefix", "/usr", "--component", "parlora"},
      {.env = {"DESTDIR=" + dest.string()}, .envFrom = testkit::EnvFrom::parent});
  ASSERT_EQ(r.status, 0) << r.out;
  const fs::path usr = dest / "usr";

  struct stat info {};
  ASSERT_EQ(::stat((usr / "bin/parlora").c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  EXPECT_NE(dir.read(usr / "share/doc/parlora/LICENSE").find("Copyright (c) 2026 the parlora authors"),
            std::string::npos);
  EXPECT_TRUE(dir.read(usr / "share/doc/parlora/README.md").starts_with("# parlora\n"));

  // One page per listed command, nothing else.
  std::set<std::string> pages;
  for (const auto& entry : fs::directory_iterator(usr / "share/man/man1")) {
    pages.insert(entry.path().filename().string());
  }
  EXPECT_EQ(pages, expectedPages());
  ASSERT_TRUE(pages.contains("parlora.1"));

  if (haveProgram("groff")) {
    for (const std::string& page : pages) {
      r = runTool({"groff", "-man", "-Tutf8", "-ww", "-z", (usr / "share/man/man1" / page).string()},
                  kInherit);
      EXPECT_EQ(r.status, 0) << page;
      EXPECT_EQ(r.out, "") << page;
    }
    // Rendered as a reader sees it (on a wide terminal): options with plain
    // hyphens, the flag listing's default, characters beyond ASCII.
    const auto render = [&](const char* page) {
      return runTool(
          {"groff", "-man", "-Tutf8", "-rLL=200n", "-P-cbou", (usr / "share/man/man1" / page).string()},
          kInherit);
    };
    r = render("parlora-dump.1");
    EXPECT_NE(r.out.find("       --out string\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("output directory (company folder is created inside) (default \".\")\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("         agents/{name}/functions/{fn}_code.js   # CODE handlers\n"),
              std::string::npos)
        << r.out;
    r = render("parlora-chats-search.1");
    EXPECT_NE(r.out.find("(q must be \u2265 3 characters)"), std::string::npos) << r.out;
  } else {
    ADD_FAILURE() << "groff is not installed (scripts/install-deps.sh installs groff-base)";
  }

  const fs::path completions = usr / "share";
  EXPECT_TRUE(dir.read(completions / "zsh/vendor-completions/_parlora").starts_with("#compdef parlora\n"));
  EXPECT_NE(dir.read(completions / "fish/vendor_completions.d/parlora.fish").find("complete -c parlora "),
            std::string::npos);

  // The bash completion, loaded as bash-completion loads it, asks the
  // installed program for candidates.
  const std::string driver = dir.write("driver.bash", R"SH(
source "$1"
complete -p parlora
COMP_LINE="parlora sch"
COMP_POINT=${#COMP_LINE}
COMP_WORDS=(parlora sch)
COMP_CWORD=1
__parlora_complete parlora sch parlora
printf '%s\n' "${COMPREPLY[@]}"
)SH");
  const fs::path home = dir.path() / "home";
  fs::create_directories(home);
  r = runTool({"bash", "--norc", "--noprofile", driver,
               (completions / "bash-completion/completions/parlora").string()},
              {.env = {"HOME=" + home.string(), "PATH=" + (usr / "bin").string() + ":/usr/bin:/bin"}});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "complete -F __parlora_complete parlora\n"
            "scheduled-messages  (List scheduled message deliveries for today or tomorrow (UTC))\n"
            "schedules           (List company message schedules)\n");
}
#endif

}  // namespace
}  // namespace parlora::cli
