// Hints to the kernel about large buffers.
#pragma once

#include <cstddef>

namespace parlora::memory {

// Asks for `size` bytes from `data` on to be backed by huge pages where the
// system allows it (transparent huge pages on request), so that filling a
// buffer of many megabytes takes a few page faults instead of thousands. A
// hint only: nothing changes where it is not honoured.
void adviseHugePages(const void* data, size_t size);

}  // namespace parlora::memory
