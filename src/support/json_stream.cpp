/*
 * Walks a JSON text piece by piece, so that a caller can go through large containers without
 * building them whole. enter() opens a container and pushes a frame, and nextKey() or
 * nextElement() steps through it; after each key or element the caller reads what follows with
 * value(), skip() or another enter(). The step that meets the closing bracket pops the frame,
 * which puts the caller back in the outer container. The parser holds the position and the frames
 * hold the nesting.
 */
#include "support/json.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "support/json_parser.hpp"

namespace parlora::json {

struct StreamReader::Impl {
  Impl(buffer::PaddedView text, size_t offset) : parser(text, offset) {}
  struct Frame {
    bool isObject;
    bool first = true;  // no member or element read yet
  };
  detail::Parser parser;
  std::vector<Frame> frames;
  Document scratch;  // values read whole

  int depth() const { return static_cast<int>(frames.size()); }
  // Before the next member or element of the open container: its comma
  // passed when one is due, `close` (which leaves the container) reported as
  // false. `context` names what a missing comma follows.
  Result<bool> another(char close, std::string_view context) {
    PARLORA_TRY_ASSIGN(const char c, parser.peek());
    // Testing for the close first lets [] end at once. A container must be open here, since what
    // follows pops or reads the last frame.
    if (c == close) {
      parser.take();
      frames.pop_back();
      return false;
    }
    Frame& top = frames.back();
    // Once a comma is passed, nothing further is looked at: in [1,] the bracket is left for the
    // next read to judge.
    if (!top.first) {
      if (c != ',') return parser.unexpected(context);
      parser.take();
    }
    top.first = false;
    return true;
  }
};

StreamReader::StreamReader(buffer::PaddedView text, size_t offset) : impl_(std::make_unique<Impl>(text, offset)) {}
StreamReader::~StreamReader() = default;

Result<char> StreamReader::peek() { return impl_->parser.peek(); }

Status StreamReader::enter() {
  PARLORA_TRY_ASSIGN(const char c, peek());
  if (c != '{' && c != '[') return impl_->parser.unexpected("looking for beginning of value");
  // Checked before the push and the take, so a refused container leaves its bracket unread and the
  // frames unchanged.
  if (impl_->frames.size() >= static_cast<size_t>(kMaxDepth)) return fail("exceeded max depth");
  impl_->frames.push_back(Impl::Frame{c == '{'});
  impl_->parser.take();
  return {};
}

Result<std::optional<std::string>> StreamReader::nextKey() {
  PARLORA_TRY_ASSIGN(const bool more, impl_->another('}', "after object key:value pair"));
  // An empty optional is a success: it means that the object has ended.
  if (!more) return std::nullopt;
  std::string key;
  PARLORA_TRY(impl_->parser.key(key));
  return std::optional<std::string>(std::move(key));
}

Result<bool> StreamReader::nextElement() { return impl_->another(']', "after array element"); }

Status StreamReader::value(Document& doc) { return impl_->parser.value(doc, impl_->depth()); }

Result<Value> StreamReader::value() {
  PARLORA_TRY(value(impl_->scratch));
  return toValue(impl_->scratch.root());
}

Status StreamReader::skip() { return impl_->parser.skipValue(impl_->depth()); }

size_t StreamReader::offset() const { return impl_->parser.offset(); }

Status StreamReader::end() { return impl_->parser.end(); }

}  // namespace parlora::json
