/*
 * Reports Windows' path style as this system's own.
 */
#include "platform/paths.hpp"

namespace parlora::platform {

PathStyle nativePathStyle() { return PathStyle::windows; }

}  // namespace parlora::platform
