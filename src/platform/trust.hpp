// Where the system keeps the certificates of the certification authorities
// it trusts.
#pragma once

namespace parlora::platform {

enum class CAStore {
  // PEM files, at places that differ between distributions, which the TLS
  // library must be pointed at (POSIX systems).
  files,
  // A store of the system's own that its TLS library reads by itself
  // (Windows): no file is looked for.
  system,
};

CAStore caStore();

}  // namespace parlora::platform
