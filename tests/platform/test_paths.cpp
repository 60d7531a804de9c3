// Paths as texts in both styles, whatever system the tests run on.
#include "platform/paths.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlora::platform {
namespace {

// Joining also cleans the result. In "a/b/.." with "c" the ".." cancels "b" and gives "a/c", while
// the leading ".." of "../out" has nothing before it to cancel and stays.
TEST(Paths, JoinAndCleanLexically) {
  struct JoinCase {
    PathStyle style;
    std::string a, b, want;
  };
  // In the Windows style both slashes separate and come out as backslashes. "C:" takes no
  // separator before "x", since "C:\x" would mean the drive's root instead of its current folder.
  const std::vector<JoinCase> joins = {
      {PathStyle::posix, ".", "Acme", "Acme"},
      {PathStyle::posix, "/tmp/out/", "Acme", "/tmp/out/Acme"},
      {PathStyle::posix, "a//b/./", "c", "a/b/c"},
      {PathStyle::posix, "a/b/..", "c", "a/c"},
      {PathStyle::posix, "../out", "x", "../out/x"},
      {PathStyle::posix, "", "x", "x"},
      {PathStyle::posix, "a\\b", "c", "a\\b/c"},  // a backslash is a letter here
      {PathStyle::windows, ".", "Acme", "Acme"},
      {PathStyle::windows, "C:\\out\\", "Acme", "C:\\out\\Acme"},
      {PathStyle::windows, "C:/out//x/./", "Acme", "C:\\out\\x\\Acme"},
      {PathStyle::windows, "out/a/..", "Acme", "out\\Acme"},
      {PathStyle::windows, "..\\out", "x", "..\\out\\x"},
      {PathStyle::windows, "C:\\..", "x", "C:\\x"},
      {PathStyle::windows, "C:", "x", "C:x"},
      {PathStyle::windows, "//host/share/", "x", "\\\\host\\share\\x"},
      {PathStyle::windows, "\\out", "x", "\\out\\x"},
  };
  for (const JoinCase& c : joins) EXPECT_EQ(joinPath(c.a, c.b, c.style), c.want) << c.a << " + " << c.b;
  // An empty path cleans to ".", so the result still names the current folder.
  EXPECT_EQ(cleanPath("", PathStyle::posix), ".");
  EXPECT_EQ(cleanPath("/../a", PathStyle::posix), "/a");
  // The first ".." cancels "a"; the second finds nothing left and is kept. At a root, as in
  // "/../a", it is dropped instead.
  EXPECT_EQ(cleanPath("a/../..", PathStyle::posix), "..");
  EXPECT_EQ(cleanPath("./", PathStyle::posix), ".");
  EXPECT_EQ(cleanPath("//", PathStyle::posix), "/");
  EXPECT_EQ(cleanPath("a\\..", PathStyle::windows), ".");
  EXPECT_EQ(cleanPath("C:\\", PathStyle::windows), "C:\\");
  // The program's own style: what the export prints.
  const char sep = nativePathStyle() == PathStyle::windows ? '\\' : '/';
  EXPECT_EQ(separator(), sep);
  // With no style given, joinPath has to use the same separator that separator() reports.
  EXPECT_EQ(joinPath("out", "Acme"), std::string("out") + sep + "Acme");
}

TEST(Paths, ElementsAndPrefixes) {
  struct Case {
    PathStyle style;
    std::string path, base, dir;
    // Characters in the volume prefix, without the separator after it: "\\host\share" is 2 + 4 + 1
    // + 5 = 12.
    size_t volume;
  };
  const std::vector<Case> cases = {
      {PathStyle::posix, "a/b/lookup_2.yml", "lookup_2.yml", "a/b", 0},
      {PathStyle::posix, "a\\b", "a\\b", ".", 0},
      {PathStyle::posix, "/x", "x", "/", 0},
      {PathStyle::posix, "C:/x", "x", "C:", 0},
      {PathStyle::windows, "a/b\\lookup_2.yml", "lookup_2.yml", "a\\b", 0},
      {PathStyle::windows, "x", "x", ".", 0},
      {PathStyle::windows, "C:\\x", "x", "C:\\", 2},
      {PathStyle::windows, "C:x", "C:x", "C:.", 2},  // the current folder of drive C
      {PathStyle::windows, "\\\\host\\share\\x", "x", "\\\\host\\share\\", 12},
      {PathStyle::windows, "\\\\host", "host", "\\", 0},  // no share: not a prefix
      {PathStyle::windows, "1:\\x", "x", "1:", 0},        // a drive is a letter
  };
  // The three functions share each row because they must agree on where the prefix ends.
  for (const Case& c : cases) {
    EXPECT_EQ(baseName(c.path, c.style), c.base) << c.path;
    EXPECT_EQ(dirName(c.path, c.style), c.dir) << c.path;
    EXPECT_EQ(volumeLength(c.path, c.style), c.volume) << c.path;
  }
}

// Letter case is ignored, and COM and LPT need exactly one digit, 0 included.
TEST(Paths, ReservedDeviceNames) {
  for (const std::string name : {"CON", "con", "Prn", "AUX", "nul", "COM0", "com9", "LPT0", "lpt5"}) {
    EXPECT_TRUE(isReservedDeviceName(name)) << name;
  }
  // The whole name must match, so an extension, as in "CON.txt", makes the answer false.
  for (const std::string name : {"", "CONS", "CO", "COM", "COM10", "LPTX", "xnul", "CON.txt"}) {
    EXPECT_FALSE(isReservedDeviceName(name)) << name;
  }
}

}  // namespace
}  // namespace parlora::platform
