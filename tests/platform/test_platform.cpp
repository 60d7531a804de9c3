// The platform layer's files, addresses and random bytes, on the system the
// tests run on (Linux natively, Windows under Wine).
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/ip_address.hpp"
#include "platform/random.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::platform {
namespace {

// A path as UTF-8, as the platform layer takes it.
std::string utf8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::string readText(const std::string& path) {
  File file;
  EXPECT_EQ(openForReading(path, file), 0) << path;
  std::string text;
  EXPECT_EQ(readAll(file, text), 0);
  return text;
}

void writeNew(const std::string& path, std::string_view text) {
  File file;
  ASSERT_EQ(createNew(path, file), 0) << path;
  ASSERT_EQ(writeAll(file, text), 0);
  ASSERT_EQ(file.close(), 0);
}

TEST(PlatformFiles, CreateWriteRenameReadAndQuery) {
  testkit::TempDir tmp;
  const std::string dir = utf8(tmp.path());
  // Non-ASCII letters in the names go through as UTF-8 (wide API on Windows).
  const std::string temp = dir + "/.Caf\xC3\xA9.yml.tmp";
  const std::string final = dir + "/Caf\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC.yml";
  writeNew(temp, "a: 1\nb: \xC3\xA9\n");
  ASSERT_EQ(renameNoReplace(temp, final), 0);
  EXPECT_EQ(readText(final), "a: 1\nb: \xC3\xA9\n") << "bytes unchanged, LF stays LF";
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(std::u8string(final.begin(), final.end()))));

  PathKind kind{};
  EXPECT_EQ(queryPath(final, kind), 0);
  EXPECT_EQ(kind, PathKind::other);
  EXPECT_EQ(queryPath(dir, kind), 0);
  EXPECT_EQ(kind, PathKind::directory);
  EXPECT_EQ(queryPath(temp, kind), ENOENT);
  EXPECT_EQ(queryPath(dir + "/missing/deeper", kind), ENOENT);

  File file;
  EXPECT_EQ(openForReading(dir + "/missing", file), ENOENT);
  EXPECT_FALSE(file);
  ASSERT_EQ(openForReading(final, file), 0);
  size_t size = 0;
  EXPECT_EQ(regularFileSize(file, size), 0);
  EXPECT_EQ(size, 11u);
}

TEST(PlatformFiles, NeverReplacesWhatExists) {
  testkit::TempDir tmp;
  const std::string dir = utf8(tmp.path());
  writeNew(dir + "/Name.yml", "first");
  File again;
  EXPECT_EQ(createNew(dir + "/Name.yml", again), EEXIST);
  writeNew(dir + "/other", "second");
  EXPECT_EQ(renameNoReplace(dir + "/other", dir + "/Name.yml"), EEXIST);
  EXPECT_EQ(readText(dir + "/Name.yml"), "first");

  // On a file system that ignores letter case (Windows, and Wine's view of
  // any folder), a name that differs only in case is taken too.
  PathKind kind{};
  const bool ignoresCase = queryPath(dir + "/NAME.YML", kind) == 0;
  const int rc = renameNoReplace(dir + "/other", dir + "/name.yml");
  if (ignoresCase) {
    EXPECT_EQ(rc, EEXIST);
    EXPECT_EQ(readText(dir + "/Name.yml"), "first");
  } else {
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(readText(dir + "/name.yml"), "second");
  }

  EXPECT_EQ(removeFile(dir + "/Name.yml"), 0);
  EXPECT_EQ(removeFile(dir + "/Name.yml"), ENOENT);
}

TEST(PlatformFiles, MakesOneFolderAtATime) {
  testkit::TempDir tmp;
  const std::string dir = utf8(tmp.path()) + "/sub";
  EXPECT_EQ(makeDir(dir), 0);
  EXPECT_EQ(makeDir(dir), EEXIST);
  EXPECT_EQ(makeDir(dir + "/a/b"), ENOENT);
  writeNew(dir + "/file", "");
  EXPECT_EQ(makeDir(dir + "/file"), EEXIST);
}

TEST(PlatformIPAddress, ReadsTheTextForms) {
  struct Case {
    std::string text;
    int bits;  // 0: not an address of that kind
    std::vector<unsigned char> lead;
  };
  const std::vector<Case> v4 = {
      {"127.0.0.1", 32, {127, 0, 0, 1}}, {"10.1.2.3", 32, {10, 1, 2, 3}}, {"255.255.255.255", 32, {255, 255, 255, 255}},
      {"256.1.1.1", 0, {}},              {"1.2.3", 0, {}},                {"::1", 0, {}},
      {"localhost", 0, {}},              {"", 0, {}},
  };
  for (const Case& c : v4) {
    const auto a = parseIPv4(c.text);
    ASSERT_EQ(a.has_value(), c.bits != 0) << c.text;
    if (!a) continue;
    EXPECT_EQ(a->bits, 32);
    EXPECT_TRUE(std::equal(c.lead.begin(), c.lead.end(), a->bytes.begin())) << c.text;
  }
  const auto loop6 = parseIPv6("::1");
  ASSERT_TRUE(loop6);
  EXPECT_EQ(loop6->bits, 128);
  EXPECT_EQ(loop6->bytes[15], 1);
  const auto mapped = parseIPv6("::ffff:127.0.0.1");
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->bytes[10], 0xff);
  EXPECT_EQ(mapped->bytes[12], 127);
  EXPECT_FALSE(parseIPv6("127.0.0.1"));
  EXPECT_FALSE(parseIPv6("[::1]"));
  EXPECT_FALSE(parseIPv6("1::2::3"));
}

TEST(PlatformRandom, GivesDifferentBytesEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    std::string bytes(16, '\0');
    ASSERT_TRUE(randomBytes(bytes.data(), bytes.size()));
    seen.insert(bytes);
  }
  EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
}  // namespace parlora::platform
