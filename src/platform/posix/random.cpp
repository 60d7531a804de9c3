#include "platform/random.hpp"

#include <sys/random.h>

namespace parlora::platform {

bool randomBytes(char* dst, size_t n) {
  return ::getrandom(dst, n, GRND_NONBLOCK) == static_cast<ssize_t>(n);
}

}  // namespace parlora::platform
