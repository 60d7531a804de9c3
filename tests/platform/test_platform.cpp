// The platform layer's files, addresses and random bytes, on the system the
// tests run on (Linux natively, Windows under Wine).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/ip_address.hpp"
#include "platform/random.hpp"
#include "testkit/tempdir.hpp"
#ifdef _WIN32
#include "platform/windows/wide.hpp"
#endif

namespace parlora::platform {
namespace {

// A path as UTF-8, as the platform layer takes it.
std::string utf8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::string readText(const std::string& path) {
  auto file = openForReading(path);
  EXPECT_TRUE(file) << path << ": " << file.error().text();
  if (!file) return {};
  std::string text;
  EXPECT_TRUE(readAll(*file, text));
  return text;
}

void writeNew(const std::string& path, std::string_view text) {
  auto file = createNew(path);
  ASSERT_TRUE(file) << path << ": " << file.error().text();
  ASSERT_TRUE(writeAll(*file, text));
  ASSERT_TRUE(file->close());
}

// The system code of a failure, std::errc{} for a success.
template <class R>
std::errc codeOf(const R& r) {
  return r ? std::errc{} : r.error().systemCode();
}

constexpr std::errc kNone{};
constexpr std::errc kMissing = std::errc::no_such_file_or_directory;
constexpr std::errc kExists = std::errc::file_exists;

TEST(PlatformFiles, CreateWriteRenameReadAndQuery) {
  testkit::TempDir tmp;
  const std::string dir = utf8(tmp.path());
  // Non-ASCII letters in the names go through as UTF-8 (wide API on Windows).
  const std::string temp = dir + "/.Caf\xC3\xA9.yml.tmp";
  const std::string final = dir + "/Caf\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC.yml";
  writeNew(temp, "a: 1\nb: \xC3\xA9\n");
  ASSERT_EQ(codeOf(renameNoReplace(temp, final)), kNone);
  EXPECT_EQ(readText(final), "a: 1\nb: \xC3\xA9\n") << "bytes unchanged, LF stays LF";
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(std::u8string(final.begin(), final.end()))));

  EXPECT_EQ(queryPath(final), PathKind::other);
  EXPECT_EQ(queryPath(dir), PathKind::directory);
  EXPECT_EQ(codeOf(queryPath(temp)), kMissing);
  EXPECT_EQ(codeOf(queryPath(dir + "/missing/deeper")), kMissing);

  auto missing = openForReading(dir + "/missing");
  ASSERT_FALSE(missing);
  // The text is the system's wording, made by the platform layer.
  EXPECT_EQ(missing.error().text(), "No such file or directory");
  EXPECT_EQ(missing.error().systemCode(), kMissing);
  auto file = openForReading(final);
  ASSERT_TRUE(file);
  EXPECT_EQ(regularFileSize(*file), 11u);
  char first[4] = {};
  EXPECT_EQ(readSome(*file, first, sizeof first), 4u);
  EXPECT_EQ(std::string_view(first, 4), "a: 1");
  std::string rest;
  EXPECT_TRUE(readAll(*file, rest));
  EXPECT_EQ(rest, "\nb: \xC3\xA9\n");
  EXPECT_EQ(readSome(*file, first, sizeof first), 0u) << "the end of the file";
  EXPECT_TRUE(file->close());
  EXPECT_FALSE(*file);
  EXPECT_TRUE(file->close()) << "closing a closed file does nothing";
}

TEST(PlatformFiles, NeverReplacesWhatExists) {
  testkit::TempDir tmp;
  const std::string dir = utf8(tmp.path());
  writeNew(dir + "/Name.yml", "first");
  auto again = createNew(dir + "/Name.yml");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().systemCode(), kExists);
  EXPECT_EQ(again.error().text(), "File exists");
  writeNew(dir + "/other", "second");
  EXPECT_EQ(codeOf(renameNoReplace(dir + "/other", dir + "/Name.yml")), kExists);
  EXPECT_EQ(readText(dir + "/Name.yml"), "first");
  EXPECT_EQ(readText(dir + "/other"), "second") << "the refused rename leaves both";

  // On a file system that ignores letter case (Windows, and Wine's view of
  // any folder), a name that differs only in case is taken too.
  const bool ignoresCase = queryPath(dir + "/NAME.YML").has_value();
  const std::errc rc = codeOf(renameNoReplace(dir + "/other", dir + "/name.yml"));
  if (ignoresCase) {
    EXPECT_EQ(rc, kExists);
    EXPECT_EQ(readText(dir + "/Name.yml"), "first");
  } else {
    EXPECT_EQ(rc, kNone);
    EXPECT_EQ(readText(dir + "/name.yml"), "second");
    EXPECT_EQ(codeOf(queryPath(dir + "/other")), kMissing) << "the old name is gone";
  }

  EXPECT_EQ(codeOf(removeFile(dir + "/Name.yml")), kNone);
  EXPECT_EQ(codeOf(removeFile(dir + "/Name.yml")), kMissing);
}

TEST(PlatformFiles, MakesOneFolderAtATime) {
  testkit::TempDir tmp;
  const std::string dir = utf8(tmp.path()) + "/sub";
  EXPECT_EQ(codeOf(makeDir(dir)), kNone);
  EXPECT_EQ(codeOf(makeDir(dir)), kExists);
  EXPECT_EQ(codeOf(makeDir(dir + "/a/b")), kMissing);
  writeNew(dir + "/file", "");
  EXPECT_EQ(codeOf(makeDir(dir + "/file")), kExists);
}

#ifdef _WIN32
// A path of 248 characters or more once absolute (CreateDirectoryW's limit)
// reaches the wide API behind "\\?\", absolute and normalised, as the prefix
// turns Win32's own normalisation off; a shorter one goes as it is.
TEST(PlatformWidenPath, LongPathsGetThePrefix) {
  using windows::widen;
  using windows::widenPath;
  const std::string a(300, 'a'), b(244, 'b');  // "C:\" and 244 letters: 247 characters
  const std::wstring wa = widen(a), cwd = std::filesystem::current_path().wstring();
  struct Case {
    std::string path;
    std::wstring want;
  };
  const Case cases[] = {
      {"C:\\short\\name", L"C:\\short\\name"},
      {"C:/short/./name", L"C:/short/./name"},
      {"C:\\" + b, widen("C:\\" + b)},
      {"C:\\" + b + "b", L"\\\\?\\C:\\" + widen(b + "b")},
      {"C:\\" + a + "\\name.yml", L"\\\\?\\C:\\" + wa + L"\\name.yml"},
      {"C:/" + a + "//./other/../name.yml", L"\\\\?\\C:\\" + wa + L"\\name.yml"},
      {"\\\\host\\share\\" + a, L"\\\\?\\UNC\\host\\share\\" + wa},
      {"//host/share/" + a + "/x", L"\\\\?\\UNC\\host\\share\\" + wa + L"\\x"},
      {"\\\\?\\C:\\" + a + "\\.", L"\\\\?\\C:\\" + wa + L"\\."},
      {a, L"\\\\?\\" + cwd + (cwd.ends_with(L'\\') ? L"" : L"\\") + wa},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(widenPath(c.path), c.want) << c.path;
  }
}
#else
TEST(PlatformWidenPath, LongPathsGetThePrefix) { GTEST_SKIP() << "the wide API's long-path prefix is Windows' own"; }
#endif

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
  // More than one call of the system's source gives (getentropy: 256 bytes).
  std::string big(1000, '\0');
  ASSERT_TRUE(randomBytes(big.data(), big.size()));
  EXPECT_NE(big.find_first_not_of('\0', 744), std::string::npos) << "the last piece is filled too";
}

}  // namespace
}  // namespace parlora::platform
