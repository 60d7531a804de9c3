/*
 * Fills a buffer from the system's preferred random generator and reports failure as an
 * errno-style error.
 */
#include "platform/random.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <cerrno>
#include <climits>

#include "platform/system_error.hpp"

namespace parlora::platform {

Status randomBytes(char* dst, size_t n) {
  // The API takes a ULONG, so a larger size is refused rather than cut short by the cast.
  if (n > ULONG_MAX) return fail(systemError(EINVAL));
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(dst), static_cast<ULONG>(n),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return fail(systemError(EIO));
  }
  return {};
}

}  // namespace parlora::platform
