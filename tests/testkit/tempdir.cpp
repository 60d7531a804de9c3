/*
 * Gives a test its own folder on disk: the constructor claims a random name under the system's
 * temporary directory, write() and read() resolve names against it, and the destructor removes the
 * whole tree.
 */
#include "testkit/tempdir.hpp"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace parlora::testkit {

std::string nativePath(std::string path) {
  if constexpr (std::filesystem::path::preferred_separator != '/') {
    for (char& c : path) {
      if (c == '/') c = static_cast<char>(std::filesystem::path::preferred_separator);
    }
  }
  return path;
}

// A new folder with a random name: create_directory is false when the name
// is taken, so two tests never share one.
TempDir::TempDir() {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  // Both bounds are inclusive: 36 characters plus the NUL make sizeof 37, so the highest index is
  // 35, the '9'.
  std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "parlora-test-";
    for (int i = 0; i < 10; ++i) name += letters[pick(random)];
    std::error_code ec;
    if (std::filesystem::create_directory(base / name, ec)) {
      std::filesystem::permissions(base / name, std::filesystem::perms::owner_all, ec);
      path_ = base / name;
      return;
    }
    // A taken name leaves `ec` clear and the loop draws another; a real error would recur, so it
    // ends the search at once.
    if (ec) throw std::runtime_error("cannot make a temporary folder in " + base.string() + ": " + ec.message());
  }
  throw std::runtime_error("no free temporary folder name in " + base.string());
}

TempDir::~TempDir() {
  std::error_code ec;
  // Removal needs owner rights on the folder, which a test may have dropped; the error_code
  // overloads keep filesystem errors from throwing out of the destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
  const auto p = path_ / name;
  // `name` may hold subfolders, as in "a/b.txt".
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << content;
  return p.string();
}

std::string TempDir::read(const std::filesystem::path& p) const {
  std::ifstream f(p.is_absolute() ? p : path_ / p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace parlora::testkit
