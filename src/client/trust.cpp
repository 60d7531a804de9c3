/*
 * Picks the CA bundle file and the certificate folder separately, each from the caller's settings
 * first and then from a list of known places. The probe is passed in, so the choice itself never
 * touches the file system; the shorter overload supplies the real one.
 */
#include "client/trust.hpp"

namespace parlora::client {
namespace {

std::string variable(const std::map<std::string, std::string>& environment, const std::string& name) {
  const auto it = environment.find(name);
  // Unset and set-but-empty both give "", so chooseTrust treats them alike.
  return it == environment.end() ? "" : it->second;
}

template <size_t N>
std::string firstOf(const std::string_view (&places)[N], platform::PathKind kind, const PathProbe& probe) {
  for (std::string_view place : places) {
    const std::string path(place);
    // An empty probe result equals no kind, so a missing path, or one of the wrong kind, is passed
    // over.
    if (probe(path) == kind) return path;
  }
  return "";
}

}  // namespace

Trust chooseTrust(const std::map<std::string, std::string>& environment, const std::string& caInfo,
                  platform::CAStore store, const PathProbe& probe) {
  Trust trust{!caInfo.empty() ? caInfo : variable(environment, "SSL_CERT_FILE"),
              variable(environment, "SSL_CERT_DIR")};
  if (store == platform::CAStore::system) return trust;
  if (trust.file.empty()) trust.file = firstOf(kCABundles, platform::PathKind::other, probe);
  if (trust.dir.empty()) trust.dir = firstOf(kCAFolders, platform::PathKind::directory, probe);
  trust.none = trust.file.empty() && trust.dir.empty();
  return trust;
}

Trust chooseTrust(const std::map<std::string, std::string>& environment, const std::string& caInfo) {
  return chooseTrust(environment, caInfo, platform::caStore(),
                     [](const std::string& path) -> std::optional<platform::PathKind> {
                       Result<platform::PathKind> kind = platform::queryPath(path);
                       // A failed query counts as nothing there, and the search goes on.
                       if (!kind) return std::nullopt;
                       return *kind;
                     });
}

}  // namespace parlora::client
