/*
 * Answers CAStore::files as a constant, without looking at the machine.
 */
#include "platform/trust.hpp"

namespace parlora::platform {

CAStore caStore() {
  return CAStore::files;
}

}  // namespace parlora::platform
