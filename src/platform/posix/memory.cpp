#include "platform/memory.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace parlora::platform {

void adviseHugePages(const void* data, size_t size) {
#if defined(MADV_HUGEPAGE)
  // Only whole huge pages inside the buffer can be backed so.
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace parlora::platform
