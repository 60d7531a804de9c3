// Hints to the system about memory.
#pragma once

#include <cstddef>

namespace parlora::platform {

// Asks for huge pages behind a large buffer (fewer page faults while it is
// filled). Only a hint: does nothing where the system has no such thing.
void adviseHugePages(const void* data, size_t size);

}  // namespace parlora::platform
