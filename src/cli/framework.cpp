/*
 * Holds the command tree and carries command-line words from lookup to help text. resolve walks
 * down from the root, removing the command words it matches; parseFlags then stores flag values in
 * the chosen command and returns the positional words, which checkArgs and checkRequiredFlags
 * judge. Flags live in the command that registers them, and inherited ones are found by walking up
 * the parents, so parsing changes the tree itself. The usage and help texts are built from the
 * same tree, and the conversions at the end serve Flag::set.
 */
#include "cli/framework.hpp"

#include <algorithm>
#include <limits>

#include "support/text.hpp"

namespace parlora::cli {
namespace {

// The largest size_t, which no index into a vector of words can reach.
constexpr size_t kNone = static_cast<size_t>(-1);
// Least width of the name column under Available Commands; a longer name widens it.
constexpr size_t kMinNamePadding = 11;

char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Works on whole characters: it steps back over UTF-8 continuation bytes (10xxxxxx) to the start
// of the last one, then drops it if it is a space. Bytes that do not decode end the trimming and
// are kept.
std::string trimRightSpace(std::string s) {
  while (!s.empty()) {
    size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const text::Rune r = text::decodeRune(s, start);
    if (!r.valid || !text::isSpace(r.cp)) break;
    s.resize(start);
  }
  return s;
}

// Counts bytes, not screen columns, and never shortens a text that is already wider.
std::string padRight(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// Whether the flag word `s` takes the next word as its value while looking
// for command words of `cmd`.
bool takesNextWord(Command& cmd, std::string_view s) {
  // With = the value is already inside the word, so the next word is free to be a command.
  if (s.find('=') != std::string_view::npos) return false;
  const Flag* flag = nullptr;
  if (s.starts_with("--")) {
    flag = cmd.findFlag(s.substr(2));
  } else if (s.size() > 1 && 1 + static_cast<size_t>(text::decodeRune(s, 1).len) == s.size()) {
    flag = cmd.findShorthand(text::decodeRune(s, 1).cp);
  } else {
    return false;
  }
  // An unknown flag is assumed to take a value, so in "--nosuch x dump" the x is skipped and dump
  // is still found.
  return flag == nullptr || flag->kind != FlagKind::boolean;
}

// Index of the first command word in `words`, or kNone.
size_t firstCommandWord(Command& cmd, const std::vector<std::string>& words) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& s = words[i];
    // Everything after -- is positional, so no command can follow it.
    if (s == "--") return kNone;
    if (s.starts_with("-")) {
      // Steps over the flag's value, which could otherwise be mistaken for a command of the same
      // name.
      if (takesNextWord(cmd, s)) ++i;
      continue;
    }
    return i;
  }
  return kNone;
}

// For --count x this reads: invalid argument "x" for "--count" flag: parsing "x": invalid syntax.
std::string invalidArgument(std::string_view value, const Flag& flag, const Error& e) {
  return "invalid argument " + text::quote(value) + " for " + text::quote("--" + flag.name) +
         " flag: " + e.text();
}

Status setFlag(Flag& flag, std::string_view value) {
  if (auto s = flag.set(value); !s) return fail(invalidArgument(value, flag, s.error()));
  return {};
}

// One "--name[=value]" word; `next` is advanced past a value taken from the
// following word.
Status parseLong(Command& cmd, const std::string& word, const std::vector<std::string>& words,
                 size_t& next) {
  // The view points into `word`, which has to stay alive until the value is stored. Forms such as
  // ---x and --=x are refused here, before any lookup.
  std::string_view name = std::string_view(word).substr(2);
  if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + word);
  const size_t eq = name.find('=');
  Flag* flag = cmd.findFlag(name.substr(0, eq));
  if (flag == nullptr) return fail("unknown flag: --" + std::string(name.substr(0, eq)));
  // An = with nothing after it passes an empty value: a text flag accepts that, an integer flag
  // reports it.
  if (eq != std::string_view::npos) return setFlag(*flag, name.substr(eq + 1));
  // A boolean never uses the following word, so in "--all false" the word false stays positional;
  // --all=false is the way to switch it off.
  if (flag->kind == FlagKind::boolean) return setFlag(*flag, "true");
  // The next word is taken whatever it looks like, even when it begins with a dash. Advancing
  // `next` keeps parseFlags from reading it again.
  if (next < words.size()) return setFlag(*flag, words[next++]);
  return fail("flag needs an argument: " + word);
}

// %q of one flag letter: a character between single quotes, or a byte that
// is not UTF-8 as \xNN.
std::string quoteLetter(std::string_view letter) {
  // For a byte that does not decode, the escaped form from text::quote is reused with its outer
  // double quotes swapped for single ones.
  const text::Rune r = text::decodeRune(letter, 0);
  if (r.valid) return text::quoteRune(r.cp);
  const std::string quoted = text::quote(letter);
  return "'" + quoted.substr(1, quoted.size() - 2) + "'";
}

// One "-abc" word: a run of one-letter flags, the last of which may take a
// value ("-fvalue", "-f=value" or the next word).
Status parseShort(Command& cmd, const std::string& word, const std::vector<std::string>& words,
                  size_t& next) {
  // With a boolean a and a text flag o, the words -aox, -ao=x and "-ao x" all switch a on and set
  // o to x. Letters are applied from left to right, so those before a failing one stay set.
  std::string_view letters = std::string_view(word).substr(1);
  while (!letters.empty()) {
    const text::Rune letter = text::decodeRune(letters, 0);
    const size_t letterSize = static_cast<size_t>(letter.len);
    // An undecodable byte is not looked up; it is reported as an unknown flag.
    Flag* flag = letter.valid ? cmd.findShorthand(letter.cp) : nullptr;
    if (flag == nullptr) {
      return fail("unknown shorthand flag: " + quoteLetter(letters.substr(0, letterSize)) + " in -" +
                  std::string(letters));
    }
    std::string_view value;
    std::string_view rest = letters.substr(letterSize);
    // Needs at least one character after the =, so -o= falls through and gives o the value "=".
    // This test precedes the boolean one so that -a=false works.
    if (rest.size() > 1 && rest[0] == '=') {
      value = rest.substr(1);
      rest = {};
    } else if (flag->kind == FlagKind::boolean) {
      value = "true";
    } else if (!rest.empty()) {
      // The rest of the word is the value, even where its letters name flags, which ends the run.
      value = rest;
      rest = {};
    } else if (next < words.size()) {
      value = words[next++];
    } else {
      return fail("flag needs an argument: " + quoteLetter(letters.substr(0, letterSize)) + " in -" +
                  std::string(letters));
    }
    if (auto s = setFlag(*flag, value); !s) return s;
    letters = rest;
  }
  return {};
}

// Levenshtein distance between two code point sequences.
size_t editDistance(const std::u32string& a, const std::u32string& b) {
  // Keeps a single row: after pass i, row[j] is the distance between the first i characters of `a`
  // and the first j of `b`. Swapping two neighbours costs two edits, so dmup is 2 away from dump.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, because the next column needs the old value as its
      // diagonal.
      const size_t above = row[j];
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Comparing code points makes an accented letter count as one edit rather than one per byte.
std::u32string runes(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const text::Rune r = text::decodeRune(s, i);
    out.push_back(r.cp);
    i += static_cast<size_t>(r.len);
  }
  return out;
}

// Works in two passes, since the usage column depends on the longest left part. With "  -h,
// --help" (12 bytes) and "      --out string" (18), both usage texts start after 21 bytes.
std::string flagListing(std::vector<const Flag*> flags, const Command& cmd) {
  std::sort(flags.begin(), flags.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::vector<std::string> lefts;
  size_t longest = 0;
  for (const Flag* f : flags) {
    std::string left = "      --" + f->name;
    if (f->shorthand != 0) {
      // Two blanks, dash, letter, comma and blank fill the six columns left empty for flags
      // without a letter, which lines up the long names as long as the letter is ASCII.
      left = "  -";
      text::appendRune(left, f->shorthand);
      left += ", --" + f->name;
    }
    const std::string word = f->valueWord();
    if (!word.empty()) left += " " + word;
    longest = std::max(longest, left.size());
    lefts.push_back(std::move(left));
  }
  std::string out;
  for (size_t i = 0; i < flags.size(); ++i) {
    const Flag& f = *flags[i];
    // The constructor leaves the usage of the help flag empty, and the text is made here, where
    // the command's name is known.
    const std::string usage = f.name == "help" && f.shorthand == 'h' ? "help for " + cmd.name() : f.usage;
    out += padRight(lefts[i], longest + 3) + usage + f.defaultPart() + "\n";
  }
  // Takes off the last line break; usageText supplies the spacing between its blocks.
  return trimRightSpace(std::move(out));
}

// %#q of a list of words: each back-quoted (or double-quoted when it cannot
// be back-quoted), separated by blanks, inside square brackets.
std::string backquotedList(const std::vector<std::string>& words) {
  std::string out = "[";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    const std::string& w = words[i];
    bool plain = true;
    for (size_t p = 0; p < w.size();) {
      const text::Rune r = text::decodeRune(w, p);
      // A back-quoted text has no escapes, so a word with a back quote, a byte order mark, a
      // control character other than tab, or invalid UTF-8 is double-quoted instead.
      if (!r.valid || r.cp == U'`' || r.cp == 0xFEFF || (r.cp < 0x20 && r.cp != U'\t') ||
          r.cp == 0x7F) {
        plain = false;
        break;
      }
      p += static_cast<size_t>(r.len);
    }
    out += plain ? "`" + w + "`" : text::quote(w);
  }
  return out + "]";
}

}  // namespace

// ---- Flag ----

Status Flag::set(std::string_view value) {
  // The number, boolean and list cases convert into a local first and return on an error, so a
  // refused value leaves both the old value and `changed` untouched.
  switch (kind) {
    case FlagKind::text:
      text = std::string(value);
      break;
    case FlagKind::integer: {
      auto n = parseInteger(value);
      if (!n) return fail(n.error());
      integer = *n;
      break;
    }
    case FlagKind::boolean: {
      auto b = parseBool(value);
      if (!b) return fail(b.error());
      boolean = *b;
      break;
    }
    case FlagKind::list: {
      auto fields = parseCSVLine(value);
      if (!fields) return fail(fields.error());
      // The first occurrence replaces the default, later ones add to it. An empty value has no
      // fields, so given first it empties the list.
      if (!changed) list.clear();
      list.insert(list.end(), fields->begin(), fields->end());
      break;
    }
    case FlagKind::array:
      if (!changed) list.clear();
      list.emplace_back(value);
      break;
  }
  changed = true;
  return {};
}

// The empty word for booleans makes flagListing print the bare name, which fits a flag that needs
// no value.
std::string Flag::valueWord() const {
  switch (kind) {
    case FlagKind::text: return "string";
    case FlagKind::integer: return "int";
    case FlagKind::boolean: return "";
    case FlagKind::list: return "strings";
    case FlagKind::array: return "stringArray";
  }
  return "";
}

// Works from the text saved at registration, not from the current value, so help printed after
// parsing still shows the original default.
std::string Flag::defaultPart() const {
  switch (kind) {
    case FlagKind::text:
      return defValue.empty() ? "" : " (default " + text::quote(defValue) + ")";
    case FlagKind::integer:
      return defValue == "0" ? "" : " (default " + defValue + ")";
    case FlagKind::boolean:
      return defValue == "false" ? "" : " (default " + defValue + ")";
    case FlagKind::list:
    case FlagKind::array:
      return defValue == "[]" ? "" : " (default " + defValue + ")";
  }
  return "";
}

// ---- Context ----

namespace {
// A name the command does not register itself, including one it merely inherits, reads as an empty
// flag: "", false or no entries. The static object lets the getters below return a reference in
// that case too.
const Flag& ownFlagOrEmpty(const Command& cmd, std::string_view name) {
  static const Flag kEmpty{};
  const Flag* f = cmd.ownFlag(name);
  return f != nullptr ? *f : kEmpty;
}
}  // namespace

// The flag's kind is not checked: asking for the text of a list flag gives the unused, empty
// member.
const std::string& Context::text(std::string_view flag) const {
  return ownFlagOrEmpty(command, flag).text;
}
const std::vector<std::string>& Context::list(std::string_view flag) const {
  return ownFlagOrEmpty(command, flag).list;
}
bool Context::boolean(std::string_view flag) const { return ownFlagOrEmpty(command, flag).boolean; }

// ---- Command ----

namespace {
// Fills in the default as text only. A caller with a default other than empty, 0 or false must
// also set the typed member, as textFlag and intFlag do, or the listing and the value would
// disagree.
Flag makeFlag(std::string name, FlagKind kind, std::string usage, std::string defValue) {
  Flag f;
  f.name = std::move(name);
  f.kind = kind;
  f.usage = std::move(usage);
  f.defValue = std::move(defValue);
  return f;
}
}  // namespace

// Gives every command its own help flag, so -h and --help are found at any level without being
// inherited.
Command::Command(std::string use, std::string summary, ArgRule args, Handler handler)
    : use(std::move(use)), summary(std::move(summary)), args(args), handler(std::move(handler)) {
  Flag help = makeFlag("help", FlagKind::boolean, "", "false");
  help.shorthand = 'h';
  flags_.push_back(std::move(help));
}

// Children are held by pointer, so the returned reference stays valid while siblings are added,
// until remove drops the command. The child points back to this object, which therefore must not
// move.
Command& Command::add(std::string use, std::string summary, ArgRule args, Handler handler) {
  children_.push_back(
      std::make_unique<Command>(std::move(use), std::move(summary), args, std::move(handler)));
  children_.back()->parent_ = this;
  return *children_.back();
}

// Destroys each child of that name with everything below it, so references to them end here. An
// unknown name changes nothing.
void Command::remove(std::string_view name) {
  std::erase_if(children_, [&](const std::unique_ptr<Command>& c) { return c->name() == name; });
}

// A deque keeps references to its elements valid when it grows at the end; with a vector,
// registering a second flag could leave the first one's reference dangling.
Flag& Command::addFlag(std::deque<Flag>& into, Flag f) {
  into.push_back(std::move(f));
  return into.back();
}


// The default is copied into the flag's text form first and moved into the current value
// afterwards; the other order would register an empty default.
Flag& Command::textFlag(std::string name, std::string usage, std::string defaultValue) {
  Flag& f = addFlag(flags_, makeFlag(std::move(name), FlagKind::text, std::move(usage), defaultValue));
  f.text = std::move(defaultValue);
  return f;
}

Flag& Command::intFlag(std::string name, std::string usage, int64_t defaultValue) {
  Flag& f = addFlag(flags_, makeFlag(std::move(name), FlagKind::integer, std::move(usage),
                                     std::to_string(defaultValue)));
  f.integer = defaultValue;
  return f;
}

Flag& Command::boolFlag(std::string name, std::string usage) {
  return addFlag(flags_, makeFlag(std::move(name), FlagKind::boolean, std::move(usage), "false"));
}

Flag& Command::listFlag(std::string name, std::string usage) {
  return addFlag(flags_, makeFlag(std::move(name), FlagKind::list, std::move(usage), "[]"));
}

Flag& Command::arrayFlag(std::string name, std::string usage) {
  return addFlag(flags_, makeFlag(std::move(name), FlagKind::array, std::move(usage), "[]"));
}

// Stored in inherited_, which acceptedFlags also searches for every command below this one.
// ownFlag, and with it the Context getters, does not look there.
Flag& Command::inheritedTextFlag(std::string name, std::string usage, std::string defaultValue) {
  Flag& f =
      addFlag(inherited_, makeFlag(std::move(name), FlagKind::text, std::move(usage), defaultValue));
  f.text = std::move(defaultValue);
  return f;
}

Flag& Command::inheritedIntFlag(std::string name, std::string usage, int64_t defaultValue) {
  Flag& f = addFlag(inherited_, makeFlag(std::move(name), FlagKind::integer, std::move(usage),
                                         std::to_string(defaultValue)));
  f.integer = defaultValue;
  return f;
}

// The first word of `use`: "help [command]" gives help. Without a blank, find returns npos and the
// whole text is the name.
std::string Command::name() const { return use.substr(0, use.find(' ')); }

// Joins the names from the root down, so the path of a sub-command starts with the program's name.
std::string Command::path() const {
  return parent_ == nullptr ? name() : parent_->path() + " " + name();
}

const Command& Command::root() const { return parent_ == nullptr ? *this : parent_->root(); }
Command& Command::root() { return parent_ == nullptr ? *this : parent_->root(); }

// Hidden commands are left out here, yet child still finds them, so they can be run without being
// listed.
std::vector<const Command*> Command::listedChildren() const {
  std::vector<const Command*> out;
  for (const auto& c : children_) {
    if (!c->hidden) out.push_back(c.get());
  }
  std::sort(out.begin(), out.end(),
            [](const Command* a, const Command* b) { return a->name() < b->name(); });
  return out;
}

// Matches exactly, upper and lower case included; with two children of one name, the one added
// first wins.
Command* Command::child(std::string_view name) const {
  for (const auto& c : children_) {
    if (c->name() == name) return c.get();
  }
  return nullptr;
}

std::vector<const Flag*> Command::localFlags() const {
  std::vector<const Flag*> out;
  for (const Flag& f : flags_) out.push_back(&f);
  for (const Flag& f : inherited_) out.push_back(&f);
  return out;
}

// Collects the inherited_ flags of the ancestors, nearest first. Their flags_ stay private to
// them, which keeps their help flags out of Global Flags.
std::vector<const Flag*> Command::inheritedFlags() const {
  std::vector<const Flag*> out;
  for (const Command* c = parent_; c != nullptr; c = c->parent_) {
    for (const Flag& f : c->inherited_) out.push_back(&f);
  }
  return out;
}

// The order decides which flag wins when names repeat, as the two finders below take the first
// match: the command's own flags, its inherited_ ones, then those of each parent in turn.
std::vector<Flag*> Command::acceptedFlags() {
  std::vector<Flag*> out;
  for (Flag& f : flags_) out.push_back(&f);
  for (Command* c = this; c != nullptr; c = c->parent_) {
    for (Flag& f : c->inherited_) out.push_back(&f);
  }
  return out;
}

Flag* Command::findFlag(std::string_view name) {
  for (Flag* f : acceptedFlags()) {
    if (f->name == name) return f;
  }
  return nullptr;
}

Flag* Command::findShorthand(char32_t letter) {
  for (Flag* f : acceptedFlags()) {
    // The test for 0 keeps a typed NUL character from matching a flag that has no letter.
    if (f->shorthand != 0 && f->shorthand == letter) return f;
  }
  return nullptr;
}

const Flag* Command::ownFlag(std::string_view name) const {
  for (const Flag& f : flags_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// ---- Resolution and parsing ----

Resolution resolve(Command& root, const std::vector<std::string>& args) {
  // For "dump --out x agents" the first pass removes dump and moves to that command. The second
  // skips --out with its value, finds no child called agents and returns the remaining words in
  // their order, flags included, for parseFlags.
  Resolution r;
  r.command = &root;
  r.words = args;
  for (;;) {
    // Scans from the start on each pass, because the command just reached may know flags, and so
    // values to skip, that its parent did not.
    const size_t i = firstCommandWord(*r.command, r.words);
    if (i == kNone) return r;
    Command* next = r.command->child(r.words[i]);
    if (next == nullptr) {
      // Only the root reports an unknown word. Further down it may be a positional argument, so it
      // stays in `words` for checkArgs to judge.
      if (r.command == &root) {
        r.unknown = true;
        r.unknownWord = r.words[i];
      }
      return r;
    }
    r.words.erase(r.words.begin() + static_cast<std::ptrdiff_t>(i));
    r.command = next;
  }
}

// Flags and positional words may be mixed; the positional ones come back in their order. Values go
// straight into the command's flags, and those set before a failing word stay set.
Result<std::vector<std::string>> parseFlags(Command& cmd, const std::vector<std::string>& words) {
  std::vector<std::string> positional;
  size_t next = 0;
  while (next < words.size()) {
    const std::string& s = words[next++];
    // An empty word and a lone - are positional, not flags.
    if (s.size() < 2 || s[0] != '-') {
      positional.push_back(s);
      continue;
    }
    if (s == "--") {
      // Copies the rest unread, so words that look like flags stay positional after --.
      positional.insert(positional.end(), words.begin() + static_cast<std::ptrdiff_t>(next),
                        words.end());
      break;
    }
    // Both parsers may move `next` past a value they take from the following word.
    Status st = s[1] == '-' ? parseLong(cmd, s, words, next) : parseShort(cmd, s, words, next);
    if (!st) return fail(st.error());
  }
  return positional;
}

Status checkArgs(const Command& cmd, const std::vector<std::string>& args) {
  switch (cmd.args) {
    case ArgRule::none:
      if (!args.empty()) {
        return fail("unknown command " + text::quote(args[0]) + " for " + text::quote(cmd.path()));
      }
      return {};
    case ArgRule::exactlyOne:
      if (args.size() != 1) {
        return fail("accepts 1 arg(s), received " + std::to_string(args.size()));
      }
      return {};
    case ArgRule::any:
      return {};
  }
  return {};
}

// Looks at the command's local flags, not at those of its ancestors. Sorting makes the message
// independent of the order of registration.
Status checkRequiredFlags(const Command& cmd) {
  std::vector<const Flag*> flags = cmd.localFlags();
  std::sort(flags.begin(), flags.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::string missing;
  for (const Flag* f : flags) {
    // Being given is what counts, not the value: an empty text on the command line satisfies the
    // rule, a default does not.
    if (!f->required || f->changed) continue;
    // The separator closes one quote and opens the next; the outer pair is added at the end, so a
    // and b give "a", "b".
    if (!missing.empty()) missing += "\", \"";
    missing += f->name;
  }
  if (missing.empty()) return {};
  return fail("required flag(s) \"" + missing + "\" not set");
}

std::string unknownCommandMessage(const Command& root, std::string_view word) {
  return "unknown command " + text::quote(word) + " for " + text::quote(root.path()) +
         suggestionText(root, word);
}

// Returns an empty text when nothing is close enough, so callers can append the result as it is.
// Both sides are lowered first, so case alone does not prevent a match.
std::string suggestionText(const Command& cmd, std::string_view word) {
  const std::string lowerWord = text::toLower(word);
  const std::u32string typed = runes(lowerWord);
  std::string out;
  for (const auto& c : cmd.children()) {
    if (c->hidden || c->name() == "help") continue;
    const std::string lowerName = text::toLower(c->name());
    // The prefix test helps with abbreviations: comp is six edits from completion and would fail
    // the distance test alone.
    if (editDistance(typed, runes(lowerName)) <= 2 || lowerName.starts_with(lowerWord)) {
      out += "\t" + c->name() + "\n";
    }
  }
  return out.empty() ? "" : "\n\nDid you mean this?\n" + out;
}

// ---- Help and usage ----

std::string helpText(const Command& cmd) {
  const std::string& top = cmd.description.empty() ? cmd.summary : cmd.description;
  std::string out;
  // Trimmed first, so one blank line separates it from the usage however the description ends.
  if (!top.empty()) out = trimRightSpace(top) + "\n\n";
  return out + usageText(cmd);
}

// Each optional block brings its own leading line breaks and no trailing one, so a block can be
// left out without a gap; the last newline is added on return.
std::string usageText(const Command& cmd) {
  const std::vector<const Command*> listed = cmd.listedChildren();
  std::string out = "Usage:";
  if (cmd.handler) {
    // `use` already begins with the command's own name, so the parent's path goes in front, giving
    // a line such as "parlora dump [scopes...] [flags]".
    std::string useLine = cmd.parent() == nullptr ? cmd.use : cmd.parent()->path() + " " + cmd.use;
    if (useLine.find("[flags]") == std::string::npos) useLine += " [flags]";
    out += "\n  " + useLine;
  }
  if (!listed.empty()) {
    out += "\n  " + cmd.path() + " [command]";
    size_t padding = kMinNamePadding;
    // Measures hidden children as well as listed ones, so a hidden __completeNoDesc (16
    // characters) widens the column although it has no line.
    for (const auto& c : cmd.children()) padding = std::max(padding, c->name().size());
    out += "\n\nAvailable Commands:";
    for (const Command* c : listed) out += "\n  " + padRight(c->name(), padding) + " " + c->summary;
  }
  const std::vector<const Flag*> local = cmd.localFlags();
  if (!local.empty()) out += "\n\nFlags:\n" + flagListing(local, cmd);
  const std::vector<const Flag*> inherited = cmd.inheritedFlags();
  if (!inherited.empty()) out += "\n\nGlobal Flags:\n" + flagListing(inherited, cmd);
  if (!listed.empty()) {
    out += "\n\nUse \"" + cmd.path() + " [command] --help\" for more information about a command.";
  }
  return out + "\n";
}

// The words after help are resolved from the root, as if they had been typed there. An unknown
// topic goes to standard error together with the root's usage, and the exit status is 0 even so.
void addHelpCommand(Command& root) {
  Command& help = root.add("help [command]", "Help about any command", ArgRule::any, [](Context& ctx) {
    Command& top = ctx.command.root();
    const Resolution r = resolve(top, ctx.args);
    // Set only when the first word fails at the root; in "help dump extra" the extra word is
    // ignored and the help of dump is printed.
    if (r.unknown) {
      ctx.io.err << "Unknown help topic " + backquotedList(ctx.args) + "\n" + usageText(top);
      return 0;
    }
    ctx.io.out << helpText(*r.command);
    return 0;
  });
  help.description = "Help provides help for any command in the application.\nSimply type " +
                     root.name() + " help [path to command] for full details.";
}

// ---- Value conversions ----

namespace {

// Underscores only between digits, or between a base prefix and a digit.
bool underscoresOK(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! other
  size_t i = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (lowerASCII(s[1]) == 'b' || lowerASCII(s[1]) == 'o' || lowerASCII(s[1]) == 'x')) {
    // Starting as if a digit had been seen is what allows an underscore straight after the prefix,
    // as in 0b_101.
    i = 2;
    saw = '0';
    hex = lowerASCII(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    const char c = lowerASCII(s[i]);
    if ((c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      // Refuses an underscore at the start, after another underscore or after a character that is
      // no digit.
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

}  // namespace

// Accepts the whole int64_t range. Overflow is reported as soon as it occurs, so
// 99999999999999999999x is out of range and its bad last letter is never reached.
Result<int64_t> parseInteger(std::string_view input) {
  const auto syntax = [&] { return fail("parsing " + text::quote(input) + ": invalid syntax"); };
  const auto range = [&] { return fail("parsing " + text::quote(input) + ": value out of range"); };
  std::string_view s = input;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return syntax();
  unsigned base = 10;
  if (s[0] == '0') {
    const char p = s.size() >= 3 ? lowerASCII(s[1]) : '\0';
    base = p == 'b' ? 2 : p == 'x' ? 16 : 8;
    // Leading-zero octal loses one character, a lettered prefix two; 010 and 0o10 both give 8.
    s.remove_prefix(p == 'b' || p == 'o' || p == 'x' ? 2 : 1);
  }
  uint64_t n = 0;
  bool underscores = false;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (const char raw : s) {
    if (raw == '_') {
      underscores = true;
      // Skipped for now; their places are checked once, after the loop, and only if there were
      // some.
      continue;
    }
    const char c = lowerASCII(raw);
    unsigned d = 0;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'z') {
      d = static_cast<unsigned>(c - 'a') + 10;
    } else {
      return syntax();
    }
    if (d >= base) return syntax();
    // In base 10, with n at 1844674407370955161, a digit of 5 reaches the uint64_t maximum exactly
    // and passes, while 6 is refused.
    if (n > (kMax - d) / base) return range();
    n = n * base + d;
  }
  if (underscores && !underscoresOK(input)) return syntax();
  // 2^63 is one more than the largest int64_t, so that magnitude is allowed for negative numbers
  // only.
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  if (!negative && n >= kLimit) return range();
  if (negative && n > kLimit) return range();
  if (negative) return n == kLimit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(n);
  return static_cast<int64_t>(n);
}

// Accepts just these spellings; words such as yes or tRUE are errors, as is an empty text.
Result<bool> parseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") return false;
  return fail("parsing " + text::quote(s) + ": invalid syntax");
}

// An empty input means no fields and succeeds, but one made only of line breaks is an error.
Result<std::vector<std::string>> parseCSVLine(std::string_view s) {
  std::vector<std::string> fields;
  if (s.empty()) return fields;
  // Empty lines before the first record are skipped.
  while (s.starts_with("\n") || s.starts_with("\r\n")) s.remove_prefix(s[0] == '\n' ? 1 : 2);
  if (s.empty()) return fail("no record in value");
  // Also true past the end, so it guards the reads of s[i] after it. A lone \r ends the record
  // only as the last character.
  const auto lineEndAt = [&](size_t i) {
    return i >= s.size() || s[i] == '\n' || (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] == '\n'));
  };
  size_t i = 0;
  for (;;) {
    std::string field;
    if (i < s.size() && s[i] == '"') {
      for (++i;; ++i) {
        if (i >= s.size()) return fail("extraneous or missing \" in quoted field");
        if (s[i] == '"') {
          // A doubled quote inside a quoted field stands for one quote; a single one closes the
          // field.
          if (i + 1 < s.size() && s[i + 1] == '"') {
            field += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        field += s[i];
      }
      fields.push_back(std::move(field));
      if (lineEndAt(i)) return fields;
      // After the closing quote only a comma or the end of the line may follow, so "a"b is
      // refused.
      if (s[i] != ',') return fail("extraneous or missing \" in quoted field");
      ++i;
      continue;
    }
    size_t end = i;
    while (!lineEndAt(end) && s[end] != ',') ++end;
    field.assign(s.substr(i, end - i));
    if (field.find('"') != std::string::npos) return fail("bare \" in non-quoted field");
    fields.push_back(std::move(field));
    if (lineEndAt(end)) return fields;
    // Steps over the comma. When nothing follows it, the next pass adds an empty last field and
    // returns.
    i = end + 1;
  }
}

}  // namespace parlora::cli
