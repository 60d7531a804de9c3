#include "dump/fsutil.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "export_fixture.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::dump {
namespace {

namespace fs = std::filesystem;

using exportkit::modeOf;

// A name and what SanitizeName makes of it.
struct NameCase {
  std::string in;
  std::string want;
};

// The shape every sanitized name must have, whatever came in.
void expectSafeShape(const std::string& name) {
  ASSERT_FALSE(name.empty());
  for (const char c : name) {
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-') << name;
  }
  EXPECT_NE(name.front(), '.') << name;
  EXPECT_NE(name.back(), '.') << name;
  EXPECT_NE(name.back(), '_') << name;
  if (name.front() == '_') {
    EXPECT_EQ(name.substr(0, 2), "_-") << name;
  }
}

TEST(SanitizeName, MakesOneSafePathComponent) {
  const NameCase cases[] = {
      {"  My Agent  ", "My_Agent"},
      {"Sales/Support", "Sales_Support"},
      {"__init__", "init"},
      {"....", "unnamed"},
      {"-flag", "_-flag"},
      {"notes.txt", "notes.txt"},
      {"Café", "Caf"},
      {"日本語", "unnamed"},
      {"+12 345", "12_345"},
      {"", "unnamed"},
      {"   ", "unnamed"},
      {"\xC2\xA0\xE3\x80\x80 x \xE2\x80\xA8", "x"},  // Unicode spaces trimmed
      {"a\xE3\x80\x80" "b", "a_b"},                   // and replaced inside
      {"a  -- b", "a_--_b"},
      {"a.b-c_d", "a.b-c_d"},
      {"x\xFF\xFEy", "x_y"},       // invalid bytes are one run
      {"\xFF", "unnamed"},
      {"Acme Pte. Ltd.", "Acme_Pte._Ltd"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(SanitizeName(c.in), c.want) << c.in;
}

TEST(SanitizeName, HostileNamesCannotLeaveTheFolder) {
  const NameCase cases[] = {
      {"../x", "x"},
      {"../../etc/passwd", "etc_passwd"},
      {"/etc", "etc"},
      {"..", "unnamed"},
      {".", "unnamed"},
      {"..\\..\\x", "x"},
      {"a\\b", "a_b"},
      {std::string("a\0b", 3), "a_b"},
      {std::string("\0", 1), "unnamed"},
      {"x/../../y", "x_.._.._y"},
      {"C:\\Windows", "C_Windows"},
      {" - x", "_-_x"},
      {"~root", "root"},
      {"$HOME", "HOME"},
      {"a\nb\tc", "a_b_c"},
      {"_unlinked", "unlinked"},
  };
  for (const NameCase& c : cases) {
    const std::string got = SanitizeName(c.in);
    EXPECT_EQ(got, c.want) << c.in;
    expectSafeShape(got);
  }
}

TEST(SanitizeName, CutsLongNamesToLeaveRoomForEverySuffix) {
  const std::string x300(300, 'x');
  const std::string y300(300, 'y');
  const std::string a226(226, 'a');
  const std::string keep = std::string(kMaxSafeNameBytes, 'x');
  const NameCase cases[] = {
      {x300, keep},
      {" " + x300 + " ", keep},
      {"-" + y300, "_-" + std::string(kMaxSafeNameBytes - 2, 'y')},
      {a226 + "/b" + x300, a226},  // the cut ends on '_': removed
      {a226 + ".b", a226},         // and on '.'
      {a226 + "b", a226 + "b"},    // exactly the limit stays whole
      {std::string(150, 'z') + "\xC3\xA9" + x300, std::string(150, 'z') + "_" + std::string(76, 'x')},
  };
  for (const NameCase& c : cases) {
    const std::string got = SanitizeName(c.in);
    EXPECT_EQ(got, c.want) << c.in;
    EXPECT_EQ(SanitizeName(c.in), got) << "the same name every time";
    expectSafeShape(got);
  }
  EXPECT_EQ(kMaxSafeNameBytes + std::string_view("_9223372036854775807_code.js").size(), kMaxNameBytes);
}

TEST(CutAtCharBoundary, CutsOnlyBetweenCharacters) {
  const std::string e = "\xC3\xA9";          // 2 bytes
  const std::string g = "\xF0\x9F\x98\x80";  // 4 bytes
  EXPECT_EQ(cutAtCharBoundary("abc" + e, 4), "abc");
  EXPECT_EQ(cutAtCharBoundary("abc" + e, 5), "abc" + e);
  EXPECT_EQ(cutAtCharBoundary("a" + g + "b", 2), "a");
  EXPECT_EQ(cutAtCharBoundary("a" + g + "b", 4), "a");
  EXPECT_EQ(cutAtCharBoundary("a" + g + "b", 5), "a" + g);
  EXPECT_EQ(cutAtCharBoundary("short", 255), "short");
}

// Names Windows keeps for devices get a '_' after the device name there, and
// only there; everything else comes out the same in both styles.
TEST(SanitizeName, ReservedDeviceNamesOnWindowsOnly) {
  using platform::PathStyle;
  struct ReservedCase {
    std::string in, windows, posix;
  };
  const std::vector<ReservedCase> cases = {
      {"CON", "CON_", "CON"},
      {"con", "con_", "con"},
      {"Nul.txt", "Nul_.txt", "Nul.txt"},
      {"aux.tar.gz", "aux_.tar.gz", "aux.tar.gz"},
      {" PRN ", "PRN_", "PRN"},
      {"COM1", "COM1_", "COM1"},
      {"COM0", "COM0_", "COM0"},
      {"lpt0.csv", "lpt0_.csv", "lpt0.csv"},
      {"lpt9.yml", "lpt9_.yml", "lpt9.yml"},
      {"NUL..", "NUL_", "NUL"},
      {"..aux", "aux_", "aux"},
      {"CON/1", "CON_1", "CON_1"},
      {"console", "console", "console"},
      {"COM10", "COM10", "COM10"},
      {"xcon.txt", "xcon.txt", "xcon.txt"},
      {"LPT", "LPT", "LPT"},
  };
  for (const ReservedCase& c : cases) {
    EXPECT_EQ(SanitizeName(c.in, PathStyle::windows), c.windows) << c.in;
    EXPECT_EQ(SanitizeName(c.in, PathStyle::posix), c.posix) << c.in;
  }
  // A long one keeps its mark within the length limit.
  const std::string longName = SanitizeName("con." + std::string(300, 'x'), PathStyle::windows);
  EXPECT_EQ(longName, "con_." + std::string(kMaxSafeNameBytes - 5, 'x'));
}

TEST(UniqueDir, NumbersTakenNamesAndCreatesTheFolder) {
  testkit::TempDir tmp;
  const std::string root = tmp.path().string();
  EXPECT_EQ(*UniqueDir(root, "Sales"), testkit::nativePath(root + "/Sales"));
  EXPECT_EQ(*UniqueDir(root, " Sales "), testkit::nativePath(root + "/Sales_2"));
  EXPECT_EQ(*UniqueDir(root, "Sales"), testkit::nativePath(root + "/Sales_3"));
  EXPECT_TRUE(fs::is_directory(root + "/Sales_3"));

  tmp.write("Report", "a file takes the name too");
  EXPECT_EQ(*UniqueDir(root, "Report"), testkit::nativePath(root + "/Report_2"));

#ifndef _WIN32
  // A dangling symbolic link also takes the name; it is not followed. (No
  // symbolic links in the Windows build's std::filesystem.)
  fs::create_symlink(tmp.path() / "nowhere", tmp.path() / "Link");
  EXPECT_EQ(*UniqueDir(root, "Link"), testkit::nativePath(root + "/Link_2"));
  EXPECT_FALSE(fs::exists(tmp.path() / "nowhere"));
#endif

  // a, a, a_2 -> a, a_2, a_2_2
  const std::string sub = root + "/names";
  EXPECT_EQ(*UniqueDir(sub, "a"), testkit::nativePath(sub + "/a"));
  EXPECT_EQ(*UniqueDir(sub, "a"), testkit::nativePath(sub + "/a_2"));
  EXPECT_EQ(*UniqueDir(sub, "a_2"), testkit::nativePath(sub + "/a_2_2"));
}

TEST(UniqueDir, CreatesMissingParentsWithMode0755) {
  testkit::TempDir tmp;
  const mode_t old = ::umask(022);
  const std::string parent = tmp.path().string() + "/new/deeper";
  auto made = UniqueDir(parent, "Acme");
  ::umask(old);
  ASSERT_TRUE(made) << made.error().text();
  EXPECT_EQ(*made, testkit::nativePath(parent + "/Acme"));
  EXPECT_EQ(modeOf(parent), 0755u);
  EXPECT_EQ(modeOf(*made), 0755u);
}

TEST(UniqueDir, HostileNameStaysDirectlyUnderTheParent) {
  testkit::TempDir tmp;
  const std::string root = tmp.path().string();
  for (const std::string name : {"../escape", "..", "/etc", "a/../../b"}) {
    auto made = UniqueDir(root, name);
    ASSERT_TRUE(made) << name;
    EXPECT_EQ(fs::path(*made).parent_path().string(), root) << name;
  }
  EXPECT_FALSE(fs::exists(tmp.path().parent_path() / "escape"));
}

TEST(UniqueDir, ReportsStatusFailuresOtherThanMissing) {
  testkit::TempDir tmp;
  const std::string file = tmp.write("plain", "x");
  auto made = UniqueDir(file, "Acme");
  ASSERT_FALSE(made);
#ifdef _WIN32
  // Windows reports no "plain\\Acme" rather than a file in the way: making
  // the missing parent then names the file.
  EXPECT_EQ(made.error().text(), "mkdir " + file + ": Not a directory");
#else
  EXPECT_EQ(made.error().text(), "stat " + file + "/Acme: Not a directory");
#endif
}

// A parent that is a symbolic link to nothing is named for what it is, not
// with the "File exists" of the folder that cannot be made there.
TEST(UniqueDir, ADanglingLinkAsTheParentIsNamed) {
#ifdef _WIN32
  GTEST_SKIP() << "no symbolic links in the Windows build's std::filesystem";
#else
  testkit::TempDir tmp;
  fs::create_symlink(tmp.path() / "nowhere", tmp.path() / "out");
  for (const std::string& parent : {(tmp.path() / "out").string(), (tmp.path() / "out" / "sub").string()}) {
    auto made = UniqueDir(parent, "Acme");
    ASSERT_FALSE(made) << parent;
    EXPECT_EQ(made.error().text(),
              "mkdir " + (tmp.path() / "out").string() + ": a symbolic link whose target does not exist");
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "nowhere"));
#endif
}

TEST(UniqueFilePath, NumbersTakenFilesWithoutCreatingThem) {
  testkit::TempDir tmp;
  const std::string dir = tmp.path().string() + "/functions";
  const std::string first = *UniqueFilePath(dir, "Lookup", ".yml");
  EXPECT_EQ(first, testkit::nativePath(dir + "/Lookup.yml"));
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(*UniqueFilePath(dir, "Lookup", ".yml"), first);  // nothing written in between
  ASSERT_TRUE(WriteFile(first, "x"));
  EXPECT_EQ(*UniqueFilePath(dir, "Lookup", ".yml"), testkit::nativePath(dir + "/Lookup_2.yml"));
  ASSERT_TRUE(WriteFile(dir + "/Lookup_2.yml", "x"));
  EXPECT_EQ(*UniqueFilePath(dir, " Lookup ", ".yml"), testkit::nativePath(dir + "/Lookup_3.yml"));
  EXPECT_EQ(*UniqueFilePath(dir, "+65 1234", ".yaml"), testkit::nativePath(dir + "/65_1234.yaml"));
  EXPECT_EQ(*UniqueFilePath(dir, "../../x", ".yml"), testkit::nativePath(dir + "/x.yml"));
}

// Every entry under `dir`, relative to it.
std::vector<std::string> entriesUnder(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    names.push_back(fs::relative(e.path(), dir).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Two names that differ only in letter case: on a file system that ignores
// case (Windows, Wine) the second gets a number instead of replacing the
// first, and a write to the other spelling is refused; elsewhere both stand.
TEST(WriteFile, NamesDifferingInCaseNeverReplaceEachOther) {
  testkit::TempDir tmp;
  const std::u8string u8 = tmp.path().u8string();
  const std::string dir(u8.begin(), u8.end());
  auto first = UniqueFilePath(dir, "Leads", ".yml");
  ASSERT_TRUE(first);
  ASSERT_TRUE(WriteFile(*first, "first"));
  auto exists = pathExists(platform::joinPath(dir, "LEADS.yml"));
  ASSERT_TRUE(exists);
  const bool ignoresCase = *exists;
  auto second = UniqueFilePath(dir, "leads", ".yml");
  ASSERT_TRUE(second);
  EXPECT_EQ(platform::baseName(*second), ignoresCase ? "leads_2.yml" : "leads.yml");
  ASSERT_TRUE(WriteFile(*second, "second"));
  auto replaced = WriteFile(platform::joinPath(dir, "leads.yml"), "third");
  if (ignoresCase) {
    ASSERT_FALSE(replaced);
    EXPECT_NE(replaced.error().text().find("File exists"), std::string::npos) << replaced.error().text();
  }
  EXPECT_EQ(tmp.read(fs::path(u8"Leads.yml")), "first");
}

TEST(WriteFile, CreatesFoldersAndNewFilesOnly) {
  testkit::TempDir tmp;
  const mode_t old = ::umask(022);
  const std::string path = tmp.path().string() + "/a/b/file.txt";
  ASSERT_TRUE(WriteFile(path, "first version"));
  auto again = WriteFile(path, "2nd");
  ASSERT_TRUE(WriteFile(tmp.path().string() + "/a/empty", ""));
  ::umask(old);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "create " + path + ": File exists");
  EXPECT_EQ(tmp.read(path), "first version");
  EXPECT_EQ(tmp.read("a/empty"), "");
  EXPECT_EQ(modeOf(path), 0644u);
  EXPECT_EQ(modeOf(tmp.path() / "a/empty"), 0644u);
  EXPECT_EQ(modeOf(tmp.path() / "a"), 0755u);
  EXPECT_EQ(modeOf(tmp.path() / "a/b"), 0755u);
  // No temporary file stays behind, after success or failure.
  EXPECT_EQ(entriesUnder(tmp.path()), (std::vector<std::string>{"a", "a/b", "a/b/file.txt", "a/empty"}));
}

TEST(WriteFile, TakesNamesOfTheLongestLength) {
  testkit::TempDir tmp;
  const std::string name(kMaxNameBytes, 'n');
  ASSERT_TRUE(WriteFile((tmp.path() / name).string(), "data"));
  EXPECT_EQ(tmp.read(name), "data");
  EXPECT_EQ(entriesUnder(tmp.path()), std::vector<std::string>{name});
}

TEST(WriteFile, ReportsOperationPathAndReason) {
  testkit::TempDir tmp;
  const std::string file = tmp.write("plain", "x");
  auto underFile = WriteFile(file + "/sub/x.txt", "data");
  ASSERT_FALSE(underFile);
  EXPECT_EQ(underFile.error().text(), "mkdir " + file + ": Not a directory");

  fs::create_directories(tmp.path() / "dir");
  auto ontoFolder = WriteFile((tmp.path() / "dir").string(), "data");
  ASSERT_FALSE(ontoFolder);
  EXPECT_EQ(ontoFolder.error().text(), "create " + (tmp.path() / "dir").string() + ": File exists");
}

// Where the file system ignores case (Windows; Wine's view of any folder),
// a name that differs only in case is a name taken: the write that never
// replaces refuses it, and the numbering moves on, so that "Leads" and
// "leads" land in separate files.
TEST(WriteFile, ANameDifferingOnlyInCaseIsTakenWhereCaseIsIgnored) {
  testkit::TempDir tmp;
  const std::string first = (tmp.path() / "Leads.yml").string();
  ASSERT_TRUE(WriteFile(first, "first"));
  if (!fs::exists(tmp.path() / "LEADS.yml")) GTEST_SKIP() << "this file system tells names apart by case";
  const std::string other = (tmp.path() / "leads.yml").string();
  auto again = WriteFile(other, "second");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().text().ends_with(": File exists")) << again.error().text();
  EXPECT_EQ(tmp.read("Leads.yml"), "first");
  auto numbered = UniqueFilePath(tmp.path().string(), "leads", ".yml");
  ASSERT_TRUE(numbered) << numbered.error().text();
  EXPECT_TRUE(numbered->ends_with("leads_2.yml")) << *numbered;
  ASSERT_TRUE(WriteFile(*numbered, "second"));
  EXPECT_EQ(entriesUnder(tmp.path()), (std::vector<std::string>{"Leads.yml", "leads_2.yml"}));
}

}  // namespace
}  // namespace parlora::dump
