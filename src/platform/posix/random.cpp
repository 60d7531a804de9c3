#include "platform/random.hpp"

#include <unistd.h>  // getentropy (glibc, the BSDs)
#if __has_include(<sys/random.h>)
#include <sys/random.h>  // getrandom (Linux), getentropy (macOS)
#endif

#include <algorithm>
#include <cerrno>

#include "platform/system_error.hpp"

namespace parlora::platform {
namespace {

// The POSIX systems' source (compiled everywhere, so that it is tested on
// Linux too); it gives at most 256 bytes a call.
[[maybe_unused]] Status fromEntropy(char* dst, size_t n) {
  constexpr size_t kMaxPiece = 256;
  for (size_t done = 0; done < n;) {
    const size_t piece = std::min(n - done, kMaxPiece);
    if (::getentropy(dst + done, piece) != 0) return fail(systemError(errno));
    done += piece;
  }
  return {};
}

}  // namespace

Status randomBytes(char* dst, size_t n) {
#if PARLORA_HAVE_GETRANDOM
  // Linux's own call, which never blocks: early in boot, before the pool is
  // ready, it fails instead.
  const ssize_t got = ::getrandom(dst, n, GRND_NONBLOCK);
  if (got < 0) return fail(systemError(errno));
  if (static_cast<size_t>(got) != n) return fail(systemError(EAGAIN));
  return {};
#else
  return fromEntropy(dst, n);
#endif
}

}  // namespace parlora::platform
