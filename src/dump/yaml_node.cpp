/*
 * Takes value trees apart without recursion and builds them from parsed JSON. Destroying a
 * collection moves its descendants step by step into one list and frees them from there, whereas
 * the conversion from JSON calls itself once per nesting level.
 */
#include "dump/yaml_node.hpp"

namespace parlora::dump::yaml {

Node::~Node() {
  if (kind() != Kind::sequence && kind() != Kind::mapping && kind() != Kind::record) return;
  std::vector<Node> pending;
  takeChildren(pending);
  while (!pending.empty()) {
    // The children move to the list before this node is destroyed at the end of the pass, so its
    // own destructor finds an empty collection and goes no deeper.
    Node last = std::move(pending.back());
    pending.pop_back();
    last.takeChildren(pending);
  }
}

void Node::takeChildren(std::vector<Node>& out) {
  auto takeEntries = [&](Entries& entries) {
    // The values left behind are moved-from and hold no children, so clear() does not descend into
    // them.
    for (Entry& e : entries) out.push_back(std::move(e.value));
    entries.clear();
  };
  if (auto* seq = std::get_if<Sequence>(&v_)) {
    for (Node& n : *seq) out.push_back(std::move(n));
    seq->clear();
  } else if (auto* map = std::get_if<Mapping>(&v_)) {
    takeEntries(map->entries);
  } else if (auto* rec = std::get_if<Record>(&v_)) {
    takeEntries(rec->fields);
  }
}

Node Node::fromJSON(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::null: return null();
    case json::Kind::boolean: return boolean(v.asBool());
    case json::Kind::number: return number(v.asDouble());
    case json::Kind::string: return text(v.asString());
    case json::Kind::array: {
      Sequence items;
      items.reserve(v.asArray().size());
      for (const json::Value& item : v.asArray()) items.push_back(fromJSON(item));
      return sequence(std::move(items));
    }
    case json::Kind::object: {
      Entries entries;
      entries.reserve(v.asObject().size());
      for (const json::Member& m : v.asObject()) entries.push_back({m.key, fromJSON(m.value)});
      return mapping(std::move(entries));
    }
  }
  return null();
}

}  // namespace parlora::dump::yaml
