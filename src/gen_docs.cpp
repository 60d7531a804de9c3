// Build-time generator of the installed documentation: the man pages and the
// completion scripts of bash, zsh and fish, made from the same command tree
// that the tool runs. Not installed.
//
//   parlora_gen_docs OUTDIR VERSION
// writes OUTDIR/man1/*.1 (the folder is emptied first, so a page of a
// removed command does not linger) and OUTDIR/completions/{parlora,
// _parlora,parlora.fish,parlora.ps1}.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/completion.hpp"
#include "cli/manpage.hpp"
#include "cli/root.hpp"

namespace {

// A path as UTF-8 text, on every system (on Windows c_str() is wide).
std::string shown(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) std::fprintf(stderr, "parlora_gen_docs: cannot write %s\n", shown(path).c_str());
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: parlora_gen_docs OUTDIR VERSION\n");
    return 2;
  }
  namespace fs = std::filesystem;
  using namespace parlora::cli;
  const fs::path out = argv[1];
  const std::string version = argv[2];
  // No environment: the listed defaults are the build's own.
  const RootCommand root = buildRoot({});
  const std::string program = root.command->name();

  // Each step clears the error code when it succeeds, so each is checked.
  std::error_code ec;
  if (fs::remove_all(out / "man1", ec); !ec) fs::create_directories(out / "man1", ec);
  if (!ec) fs::create_directories(out / "completions", ec);
  if (ec) {
    std::fprintf(stderr, "parlora_gen_docs: %s: %s\n", shown(out).c_str(), ec.message().c_str());
    return 1;
  }
  bool ok = true;
  for (const ManPage& page : manPages(*root.command, version)) ok = writeFile(out / "man1" / page.fileName, page.text) && ok;
  ok = writeFile(out / "completions" / program, bashScript(program, true)) && ok;
  ok = writeFile(out / "completions" / ("_" + program), zshScript(program, true)) && ok;
  ok = writeFile(out / "completions" / (program + ".fish"), fishScript(program, true)) && ok;
  // Not installed on Linux: the Windows download carries it.
  ok = writeFile(out / "completions" / (program + ".ps1"), powershellScript(program, true)) && ok;
  return ok ? 0 : 1;
}
