/*
 * Both readAll overloads lend this layer's readSome to the shared appendAll loop; after a failure,
 * the bytes already appended stay in `out`.
 */
#include "platform/files.hpp"

#include "platform/read_loop.hpp"

namespace parlora::platform {

Status readAll(File& file, std::string& out) {
  return detail::appendAll(out, [&file](char* dst, size_t n) { return readSome(file, dst, n); });
}

Status readAll(File& file, buffer::PaddedBuffer& out) {
  return detail::appendAll(out, [&file](char* dst, size_t n) { return readSome(file, dst, n); });
}

}  // namespace parlora::platform
