// The YAML form of export files: WriteYAML writes a value tree
// (dump/yaml_node.hpp) as one block-style document.
//
// Mappings with text keys are written in natural key order
// (dump/yaml_key_order.hpp); records are mappings written in the order their
// fields were given. Texts are written plain, single-quoted, double-quoted
// or as literal blocks (dump/yaml_scalar.hpp) so that every reader, YAML 1.1
// and 1.2 alike, reads back the same text.
#pragma once

#include <string>

#include "dump/yaml_node.hpp"

namespace parlora::dump::yaml {

// One YAML document (no "---"/"..." markers) with 2-space block indentation,
// ending in a line feed. Invalid UTF-8 in texts is written as U+FFFD.
std::string WriteYAML(const Node& node);

}  // namespace parlora::dump::yaml
