#include "platform/trust.hpp"

namespace parlora::platform {

// Schannel verifies against Windows' certificate store. A file at a path a
// Linux distribution uses is no CA store here: any user may create
// C:\etc\ssl.
CAStore caStore() {
  return CAStore::system;
}

}  // namespace parlora::platform
