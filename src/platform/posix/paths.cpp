/*
 * Fixes the POSIX style as the default for the path functions.
 */
#include "platform/paths.hpp"

namespace parlora::platform {

PathStyle nativePathStyle() { return PathStyle::posix; }

}  // namespace parlora::platform
