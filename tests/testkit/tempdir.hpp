// A fresh temporary folder per test, removed with everything in it.
#pragma once

#include <filesystem>
#include <string>

namespace parlora::testkit {

// `path` with each '/' as the system's separator ('\\' on Windows): what a
// path that the code under test joins looks like.
std::string nativePath(std::string path);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to `name` inside the folder and returns its full path.
  std::string write(const std::string& name, const std::string& content) const;
  // Reads a file inside the folder (or an absolute path) whole.
  std::string read(const std::filesystem::path& p) const;

 private:
  std::filesystem::path path_;
};

}  // namespace parlora::testkit
