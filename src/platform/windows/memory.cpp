#include "platform/memory.hpp"

namespace parlora::platform {

// Large pages on Windows need a privilege that ordinary users lack: no hint.
void adviseHugePages(const void*, size_t) {}

}  // namespace parlora::platform
