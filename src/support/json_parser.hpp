// The token-level JSON reader that the document reader and the stream reader
// share: a cursor over padded text that reads values onto a Document's nodes
// (containers without recursion), object keys, and the punctuation between
// them, with the fault texts of parse(). Internal to the JSON code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"
#include "support/json.hpp"
#include "support/padded_buffer.hpp"

namespace parlora::json::detail {

class Parser {
 public:
  // Reads `text` from `offset` on; faults name lines and columns of the
  // whole text.
  explicit Parser(buffer::PaddedView text, size_t offset = 0) : s_(text), pos_(offset) {}

  // The whole text as one value, with only white space after it.
  Status document(Document& doc);
  // The value at the cursor (white space before it skipped), nested `depth`
  // levels deep in its document, into `doc` (emptied first); the cursor
  // ends just past it.
  Status value(Document& doc, int depth);
  // The same, checking the value for faults without keeping it.
  Status skipValue(int depth);
  // An object key and its colon (white space before each skipped), decoded
  // into `out`.
  Status key(std::string& out);

  // The next byte after white space, which stays to be read; a fault at the
  // end of the text.
  Result<char> peek();
  // Passes the byte that peek() gave.
  void take() { ++pos_; }
  // Succeeds when only white space is left.
  Status end();
  // The offset in the text of the next byte to read.
  size_t offset() const { return pos_; }
  // The fault of the byte at the cursor (or of the end of the text) met
  // while `context`, at its line and column.
  Unexpected<Error> unexpected(std::string_view context) const;

 private:
  // An open container: its node, and the members or elements read so far.
  struct Frame {
    size_t node;
    uint64_t count;
    bool isObject;
  };

  static bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  void skipWhite() {
    while (pos_ < s_.size() && isWhite(s_[pos_])) ++pos_;
  }
  bool atEnd() const { return pos_ >= s_.size(); }
  Unexpected<Error> endOfInput() const;
  Node& push(Document& doc, uint64_t head) {
    if (!keep_) return unkept_;
    Node& n = doc.nodes_.emplace_back();
    n.head = head;
    return n;
  }
  void close(Document& doc);

  Status scalar(Document& doc);
  // An object key read by `readString` (at its opening quote), and the
  // colon after it; white space before each skipped.
  template <class ReadString>
  Status keyWith(ReadString readString);
  Status keyNode(Document& doc);
  // The string literal at pos_ (at its opening quote) as a node.
  Status string(Document& doc);
  // A string literal read only for its faults.
  Status skipString();
  // The rest of a string literal from pos_, decoded onto `out`.
  Status decodeRest(std::string& out);
  Status escape(std::string& out);
  Status number(Document& doc);
  Status literal(std::string_view word);

  std::string_view s_;
  size_t pos_;
  // False while values are only checked: nothing is kept, strings are not
  // decoded.
  bool keep_ = true;
  std::vector<Frame> stack_;
  Node unkept_;        // where values go that are not kept
  std::string spare_;  // escapes decoded only to be checked
  Document scratch_;   // the document skipValue() passes, never filled
};

}  // namespace parlora::json::detail
