// The command-line parser and front end: any argument list ends with status
// 0 or 1 and never crashes. The input is split into words at NUL bytes.
// Without a token no request is ever made; words that could name files
// outside the working folder or set a token are left out so that a run
// touches neither the network nor the file system beyond reading missing
// relative files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/app.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  args.push_back(word);
  for (const std::string& a : args) {
    if (a.find('/') != std::string::npos || a.find("token") != std::string::npos) return 0;
  }
  parlora::cli::StringOutput out;
  parlora::cli::StringOutput err;
  parlora::cli::IO io{out, err};
  const int status = parlora::cli::run(args, {}, io);
  if (status != 0 && status != 1) std::abort();
  if (status == 1 && err.str().empty()) std::abort();
  return 0;
}
