/*
 * Writes a value tree as block-style YAML by walking it recursively and appending to one string.
 * Non-empty sequences, mappings and records go to the block writers, which hand the indentation
 * down and add two blanks per level; everything else, empty collections included, goes to the
 * scalar writer. Each finished entry or item leaves the output just after a line feed, so the next
 * one can start with its own indentation.
 */
#include "dump/yaml.hpp"

#include <algorithm>

#include "dump/yaml_key_order.hpp"
#include "dump/yaml_scalar.hpp"

namespace parlora::dump::yaml {
namespace {

class Emitter {
 public:
  std::string take() { return std::move(out_); }

  void document(const Node& node) {
    if (isBlockCollection(node)) {
      collection(node, 0, false);
    } else {
      // The 2 matches the indentation digit that a literal block header may carry.
      scalar(node, 2);
      endLine();
    }
  }

 private:
  // Entries of a mapping in natural key order, the later of equal keys kept.
  static std::vector<const Entry*> ordered(const Node& node) {
    std::vector<const Entry*> list;
    if (node.kind() == Node::Kind::record) {
      for (const Entry& e : node.asRecord().fields) list.push_back(&e);
      return list;
    }
    for (const Entry& e : node.asMapping().entries) list.push_back(&e);
    // Keys that naturalLess ranks equal fall back to their bytes, so that identical keys end up
    // side by side. The sort must be stable: the loop below takes the last of such a group for the
    // latest one given.
    std::stable_sort(list.begin(), list.end(), [](const Entry* a, const Entry* b) {
      if (naturalLess(a->key, b->key)) return true;
      if (naturalLess(b->key, a->key)) return false;
      return a->key < b->key;
    });
    std::vector<const Entry*> unique;
    for (size_t i = 0; i < list.size(); ++i) {
      // Skips an entry when the next has the same key: a=1, b=2, a=3 is sorted to a=1, a=3, b=2
      // and leaves a=3, b=2.
      if (i + 1 < list.size() && list[i + 1]->key == list[i]->key) continue;
      unique.push_back(list[i]);
    }
    return unique;
  }

  static bool isBlockCollection(const Node& node) {
    switch (node.kind()) {
      case Node::Kind::sequence: return !node.asSequence().empty();
      case Node::Kind::mapping: return !node.asMapping().entries.empty();
      case Node::Kind::record: return !node.asRecord().fields.empty();
      default: return false;
    }
  }

  // A literal block whose text ends in a line break has already ended its line. A second line feed
  // would become part of the text under a "|+" header.
  void endLine() {
    if (out_.empty() || out_.back() != '\n') out_ += '\n';
  }
  void indent(int n) { out_.append(static_cast<size_t>(n), ' '); }

  // A non-empty sequence or mapping at `indent`; with `continueLine` its
  // first line goes on the current line (after "- ", or after ": ").
  void collection(const Node& node, int at, bool continueLine) {
    if (node.kind() == Node::Kind::sequence) {
      sequence(node.asSequence(), at, continueLine);
    } else {
      bool first = true;
      for (const Entry* e : ordered(node)) {
        entry(*e, at, continueLine && first);
        first = false;
      }
    }
  }

  void sequence(const Sequence& items, int at, bool continueLine) {
    bool first = true;
    for (const Node& item : items) {
      if (!(continueLine && first)) indent(at);
      first = false;
      out_ += "- ";
      // Two more is the width of "- ", so the later lines of a nested collection line up with its
      // first: [[1, 2]] gives "- - 1" and then "  - 2".
      valueInline(item, at + 2);
    }
  }

  void entry(const Entry& e, int at, bool continueLine) {
    if (!continueLine) indent(at);
    const std::string key = validUTF8(e.key);
    if (isComplexKey(key)) {
      out_ += "? ";
      appendText(out_, key, at + 2);
      // The ": " must open a line of its own, whether or not the key was a literal block that
      // already ended its line.
      endLine();
      indent(at);
      out_ += ": ";
      valueInline(e.value, at + 2);
      return;
    }
    appendText(out_, key, at + 2);
    out_ += ':';
    if (isBlockCollection(e.value)) {
      out_ += '\n';
      collection(e.value, at + 2, false);
      return;
    }
    out_ += ' ';
    scalar(e.value, at + 2);
    endLine();
  }

  // A value that starts on the current line: a collection continues there,
  // anything else is written and its line ended.
  void valueInline(const Node& node, int at) {
    if (isBlockCollection(node)) {
      collection(node, at, true);
      return;
    }
    scalar(node, at);
    endLine();
  }

  // Scalars and empty collections; `at` is the indentation of literal lines.
  void scalar(const Node& node, int at) {
    switch (node.kind()) {
      case Node::Kind::null: out_ += "null"; return;
      case Node::Kind::boolean: out_ += node.asBool() ? "true" : "false"; return;
      case Node::Kind::integer: out_ += std::to_string(node.asInteger()); return;
      case Node::Kind::number: out_ += formatDouble(node.asDouble()); return;
      case Node::Kind::text: appendText(out_, validUTF8(node.asText()), at); return;
      // Only empty collections get here, as the callers test isBlockCollection first.
      case Node::Kind::sequence: out_ += "[]"; return;
      case Node::Kind::mapping:
      case Node::Kind::record: out_ += "{}"; return;
    }
  }

  std::string out_;
};

}  // namespace

std::string WriteYAML(const Node& node) {
  Emitter e;
  e.document(node);
  return e.take();
}

}  // namespace parlora::dump::yaml
