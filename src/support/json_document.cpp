#include "support/json.hpp"

#include <string>
#include <variant>
#include <vector>

#include "support/json_parser.hpp"

namespace parlora::json {

void Document::finish() {
  for (size_t i : fixups_) nodes_[i].text = decoded_.data() + nodes_[i].span;
}

Status Document::read(buffer::PaddedView text) {
  // About one value per eight bytes of a typical document: room reserved
  // once rather than regrown.
  if (nodes_.capacity() < text.size() / 8) nodes_.reserve(text.size() / 8);
  return detail::Parser(text).document(*this);
}

Value toValue(Ref root) {
  using namespace detail;
  // Containers are made at their exact size, so the places of their
  // elements stay put while deeper ones are filled.
  struct Frame {
    Value* target;
    const Node* next;
    const Node* end;
  };
  std::vector<Frame> stack;
  const auto place = [&](Value& slot, Ref r) {
    switch (r.node()->head & kTagMask) {
      case nullTag: break;
      case falseTag: slot.v_.emplace<bool>(false); break;
      case trueTag: slot.v_.emplace<bool>(true); break;
      case stringTag: slot.v_.emplace<std::string>(r.asString()); break;
      case arrayTag:
        slot.v_.emplace<Array>().reserve(r.size());
        stack.push_back(Frame{&slot, r.node() + 1, r.after()});
        break;
      case objectTag:
        slot.v_.emplace<Object>().reserve(r.size());
        stack.push_back(Frame{&slot, r.node() + 1, r.after()});
        break;
      default: slot.v_.emplace<Number>(r.asNumber()); break;
    }
  };
  Value out;
  place(out, root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.end) {
      stack.pop_back();
      continue;
    }
    const Node* n = f.next;
    Value* slot;
    if (Object* members = std::get_if<Object>(&f.target->v_)) {
      Member& m = members->emplace_back();
      m.key.assign(Ref(n).asString());
      slot = &m.value;
      ++n;
    } else {
      slot = &std::get<Array>(f.target->v_).emplace_back();
    }
    f.next = Ref(n).after();
    place(*slot, Ref(n));  // may open a frame: f is not used after this
  }
  return out;
}

Result<Value> parse(buffer::PaddedView text) {
  Document doc;
  PARLORA_TRY(doc.read(text));
  return toValue(doc.root());
}

Result<Value> parse(std::string_view text) {
  const buffer::PaddedBuffer copy(text);
  return parse(copy);
}

}  // namespace parlora::json
