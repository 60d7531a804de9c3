#include "platform/files.hpp"

namespace parlora::platform {
namespace {

template <class Text>
int appendAll(File& file, Text& out) {
  char buf[65536];
  for (;;) {
    size_t got = 0;
    if (const int err = readSome(file, buf, sizeof buf, got)) return err;
    if (got == 0) return 0;
    out.append(std::string_view(buf, got));
  }
}

}  // namespace

int readAll(File& file, std::string& out) { return appendAll(file, out); }
int readAll(File& file, memory::PaddedBuffer& out) { return appendAll(file, out); }

}  // namespace parlora::platform
