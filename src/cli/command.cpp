/*
 * Builds and searches the command tree. A command owns its sub-commands and its flags, and a
 * parent_ link leads back up, which is how paths, the root and inherited options are found. The
 * flag methods store a Flag in one of two deques and return a handle on the stored object, so the
 * handle and the lookups by name or letter reach the same value.
 */
#include "cli/command.hpp"

#include <algorithm>
#include <utility>

namespace parlora::cli {
namespace {

// Fills the fields common to all kinds; defValue is the default as text, while the typed value and
// the shorthand are left to the caller.
Flag makeFlag(std::string name, FlagKind kind, std::string usage, std::string defValue) {
  Flag f;
  f.name = std::move(name);
  f.kind = kind;
  f.usage = std::move(usage);
  f.defValue = std::move(defValue);
  return f;
}

}  // namespace

// The help flag goes in before any other, which helpFlag() relies on when it returns
// flags_.front().
Command::Command(std::string useString, std::string summaryText, ArgRule argRule, Handler run)
    : use(std::move(useString)), summary(std::move(summaryText)), args(argRule), handler(std::move(run)) {
  Flag help = makeFlag("help", FlagKind::boolean, "help for " + name(), "false");
  help.shorthand = 'h';
  flags_.push_back(std::move(help));
}

// Sub-commands sit behind unique_ptr, so a returned reference stays valid when children_ grows and
// reallocates.
Command& Command::add(std::string useString, std::string summaryText, ArgRule argRule, Handler run) {
  children_.push_back(
      std::make_unique<Command>(std::move(useString), std::move(summaryText), argRule, std::move(run)));
  children_.back()->parent_ = this;
  return *children_.back();
}

Flag& Command::addFlag(Flag f, FlagScope scope) {
  std::deque<Flag>& into = scope == FlagScope::inherited ? inherited_ : flags_;
  into.push_back(std::move(f));
  return into.back();
}

FlagRef<std::string> Command::textFlag(std::string name, std::string usage, std::string defaultValue,
                                       FlagScope scope) {
  // defaultValue is copied here because the next line moves it into the flag's value.
  Flag& f = addFlag(makeFlag(std::move(name), FlagKind::text, std::move(usage), defaultValue), scope);
  f.text = std::move(defaultValue);
  return FlagRef<std::string>(f);
}

FlagRef<int64_t> Command::intFlag(std::string name, std::string usage, int64_t defaultValue,
                                  FlagScope scope) {
  Flag& f = addFlag(
      makeFlag(std::move(name), FlagKind::integer, std::move(usage), std::to_string(defaultValue)),
      scope);
  f.integer = defaultValue;
  return FlagRef<int64_t>(f);
}

FlagRef<bool> Command::boolFlag(std::string name, std::string usage) {
  return FlagRef<bool>(
      addFlag(makeFlag(std::move(name), FlagKind::boolean, std::move(usage), "false"), FlagScope::local));
}

FlagRef<std::vector<std::string>> Command::listFlag(std::string name, std::string usage) {
  return FlagRef<std::vector<std::string>>(
      addFlag(makeFlag(std::move(name), FlagKind::list, std::move(usage), "[]"), FlagScope::local));
}

FlagRef<std::vector<std::string>> Command::arrayFlag(std::string name, std::string usage) {
  return FlagRef<std::vector<std::string>>(
      addFlag(makeFlag(std::move(name), FlagKind::array, std::move(usage), "[]"), FlagScope::local));
}

// Without a blank, find gives npos and substr keeps the whole string: "search <q>" gives "search",
// "chats" stays "chats".
std::string Command::name() const { return use.substr(0, use.find(' ')); }

std::string Command::path() const {
  return parent_ == nullptr ? name() : parent_->path() + " " + name();
}

const Command& Command::root() const { return parent_ == nullptr ? *this : parent_->root(); }
Command& Command::root() { return parent_ == nullptr ? *this : parent_->root(); }

std::vector<const Command*> Command::listedChildren() const {
  std::vector<const Command*> out;
  for (const auto& c : children_) {
    if (!c->hidden) out.push_back(c.get());
  }
  std::sort(out.begin(), out.end(),
            [](const Command* a, const Command* b) { return a->name() < b->name(); });
  return out;
}

// Unlike listedChildren, this finds hidden commands too.
const Command* Command::child(std::string_view name) const {
  for (const auto& c : children_) {
    if (c->name() == name) return c.get();
  }
  return nullptr;
}

Command* Command::child(std::string_view name) {
  // as_const selects the const overload; without it this method would call itself forever.
  return const_cast<Command*>(std::as_const(*this).child(name));
}

std::vector<const Flag*> Command::localFlags() const {
  std::vector<const Flag*> out;
  for (const Flag& f : flags_) out.push_back(&f);
  for (const Flag& f : inherited_) out.push_back(&f);
  return out;
}

std::vector<const Flag*> Command::inheritedFlags() const {
  std::vector<const Flag*> out;
  // Starts at the parent, so options this command itself passes down are left out.
  for (const Command* c = parent_; c != nullptr; c = c->parent_) {
    for (const Flag& f : c->inherited_) out.push_back(&f);
  }
  return out;
}

// Nearest flags come first, so where a name or letter occurs twice, findFlag and findShorthand
// return the one closest to this command.
std::vector<const Flag*> Command::acceptedFlags() const {
  std::vector<const Flag*> out;
  for (const Flag& f : flags_) out.push_back(&f);
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    for (const Flag& f : c->inherited_) out.push_back(&f);
  }
  return out;
}

const Flag* Command::findFlag(std::string_view name) const {
  for (const Flag* f : acceptedFlags()) {
    if (f->name == name) return f;
  }
  return nullptr;
}

Flag* Command::findFlag(std::string_view name) {
  return const_cast<Flag*>(std::as_const(*this).findFlag(name));
}

const Flag* Command::findShorthand(char32_t letter) const {
  for (const Flag* f : acceptedFlags()) {
    // A shorthand of 0 means the flag has no letter; the test keeps a search for 0 from matching
    // such flags.
    if (f->shorthand != 0 && f->shorthand == letter) return f;
  }
  return nullptr;
}

Flag* Command::findShorthand(char32_t letter) {
  return const_cast<Flag*>(std::as_const(*this).findShorthand(letter));
}

}  // namespace parlora::cli
