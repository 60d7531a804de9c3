/*
 * Looks through a body's rules; a rule listing several keys requires none of them individually.
 */
#include "cli/body_doc.hpp"

namespace parlora::cli {

bool isRequiredKey(const BodyDoc& doc, std::string_view key) {
  for (const BodyRule& rule : doc.rules) {
    if (rule.when.empty() && rule.keys.size() == 1 && rule.keys.front() == key) return true;
  }
  return false;
}

}  // namespace parlora::cli
