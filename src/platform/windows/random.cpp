#include "platform/random.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <climits>

namespace parlora::platform {

bool randomBytes(char* dst, size_t n) {
  if (n > ULONG_MAX) return false;
  return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(dst), static_cast<ULONG>(n),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace parlora::platform
