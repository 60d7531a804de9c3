/*
 * Turns errno values and portable error codes into an Error, worded by the standard library's
 * generic category.
 */
#include "platform/system_error.hpp"

#include <system_error>

namespace parlora::platform {

Error systemError(int errnoValue) {
  return Error::system(static_cast<std::errc>(errnoValue), std::generic_category().message(errnoValue));
}

Error systemError(std::errc code) { return systemError(static_cast<int>(code)); }

}  // namespace parlora::platform
