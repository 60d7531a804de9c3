/*
 * Turns the words of a command line into a command, its flag values and its positional words.
 * resolve walks down the tree one command word at a time, taking each out of the word list and
 * leaving the flags and their values in place. parseFlags then reads what is left against the
 * command reached, writing values into its flags and returning the positional words. checkArgs
 * judges those words and checkRequiredFlags the flags' changed marks, so both belong after
 * parseFlags.
 */
#include "cli/parse.hpp"

#include <utility>

#include "support/text.hpp"

namespace parlora::cli {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// Index of the first command word in `words`, or kNone.
size_t firstCommandWord(const Command& cmd, const std::vector<std::string>& words) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& s = words[i];
    if (s == "--") return kNone;
    if (s.starts_with("-")) {
      // The value is stepped over as well: in "--pagesize 20 messages" the 20 is skipped and
      // "messages" is found. A flag at the end of the line only moves i past the end, which stops
      // the loop.
      if (takesNextWord(cmd, s)) ++i;
      continue;
    }
    return i;
  }
  return kNone;
}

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
  std::string_view name = std::string_view(word).substr(2);
  if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + word);
  const size_t eq = name.find('=');
  // Without "=", eq is npos and substr(0, eq) is the whole name.
  Flag* flag = cmd.findFlag(name.substr(0, eq));
  if (flag == nullptr) return fail("unknown flag: --" + std::string(name.substr(0, eq)));
  if (eq != std::string_view::npos) return setFlag(*flag, name.substr(eq + 1));
  // A boolean takes a value only through "=", so in "--name false" the word "false" stays
  // positional.
  if (flag->kind == FlagKind::boolean) return setFlag(*flag, "true");
  // The next word is taken whatever it looks like, even "--" or another flag.
  if (next < words.size()) return setFlag(*flag, words[next++]);
  return fail("flag needs an argument: " + word);
}

// One flag letter as the parser's messages show it: between single quotes
// ('x'), escaped as text::quoteCodePoint does, or a byte that is not UTF-8 as
// '\xNN'.
std::string quoteLetter(std::string_view letter) {
  const text::CodePoint r = text::decodeCodePoint(letter, 0);
  if (r.valid) return text::quoteCodePoint(r.cp);
  const std::string quoted = text::quote(letter);
  // The double quotes that text::quote puts around the byte are cut off and single ones put in
  // their place.
  return "'" + quoted.substr(1, quoted.size() - 2) + "'";
}

// One "-abc" word: a run of one-letter flags, the last of which may take a
// value ("-fvalue", "-f=value" or the next word).
Status parseShort(Command& cmd, const std::string& word, const std::vector<std::string>& words,
                  size_t& next) {
  std::string_view letters = std::string_view(word).substr(1);
  while (!letters.empty()) {
    const text::CodePoint letter = text::decodeCodePoint(letters, 0);
    const size_t letterSize = letter.len;
    Flag* flag = letter.valid ? cmd.findShorthand(letter.cp) : nullptr;
    if (flag == nullptr) {
      // Letters already handled are gone from the message: if a and b are booleans and x is
      // unknown, "-abx" is reported as 'x' in -x.
      return fail("unknown shorthand flag: " + quoteLetter(letters.substr(0, letterSize)) + " in -" +
                  std::string(letters));
    }
    std::string_view value;
    std::string_view rest = letters.substr(letterSize);
    // "=" counts as a separator only with something after it. In "-f=" a flag that takes a value
    // gets "=" itself, while a boolean is set and "=" is then looked up as the next letter.
    if (rest.size() > 1 && rest[0] == '=') {
      value = rest.substr(1);
      rest = {};
    } else if (flag->kind == FlagKind::boolean) {
      // rest is kept here, so the loop goes on with the next letter of the group; the branches
      // that take a value leave it empty, which ends the loop.
      value = "true";
    } else if (!rest.empty()) {
      value = rest;
      rest = {};
    } else if (next < words.size()) {
      value = words[next++];
    } else {
      return fail("flag needs an argument: " + quoteLetter(letters.substr(0, letterSize)) + " in -" +
                  std::string(letters));
    }
    // Flags are set as they are read, so those before a faulty letter have already been set when
    // the error is returned.
    PARLORA_TRY(setFlag(*flag, value));
    letters = rest;
  }
  return {};
}

}  // namespace

bool takesNextWord(const Command& cmd, std::string_view word) {
  if (word.size() < 2 || word[0] != '-' || word == "--") return false;
  if (word.find('=') != std::string_view::npos) return false;
  const Flag* flag = nullptr;
  if (word.starts_with("--")) {
    flag = cmd.findFlag(word.substr(2));
  } else {
    const text::CodePoint letter = text::decodeCodePoint(word, 1);
    // Anything after the first letter, as in "-p5", means that the word holds its own value or
    // more flags, so the next word is left alone.
    if (1 + letter.len != word.size()) return false;
    if (letter.valid) flag = cmd.findShorthand(letter.cp);
  }
  // An unknown flag may belong to a command further down: in "--collection ID records" the root
  // does not know the flag, yet ID must not be taken for a command word.
  return flag == nullptr || flag->kind != FlagKind::boolean;
}

ConstResolution resolve(const Command& root, const std::vector<std::string>& args) {
  ConstResolution r;
  r.command = &root;
  r.words = args;
  for (;;) {
    // The scan starts again from the first word for each command reached, because that command's
    // flags decide which words are values.
    const size_t i = firstCommandWord(*r.command, r.words);
    if (i == kNone) return r;
    const Command* next = r.command->child(r.words[i]);
    if (next == nullptr) {
      // Below the root an unmatched word is no error here: it stays in words, as the identifier
      // does in "records get ID", and is left to checkArgs.
      if (r.command == &root) {
        r.unknown = true;
        r.unknownWord = r.words[i];
      }
      return r;
    }
    // Only the command word goes; "--pagesize 5 records" leaves "--pagesize" and "5" for
    // parseFlags.
    r.words.erase(r.words.begin() + static_cast<std::ptrdiff_t>(i));
    r.command = next;
  }
}

Resolution resolve(Command& root, const std::vector<std::string>& args) {
  // as_const selects the const overload; without it this function would call itself without end.
  ConstResolution r = resolve(std::as_const(root), args);
  // The tree is root's, which the caller may change.
  return Resolution{.command = const_cast<Command*>(r.command),
                    .words = std::move(r.words),
                    .unknownWord = std::move(r.unknownWord),
                    .unknown = r.unknown};
}

Result<std::vector<std::string>> parseFlags(Command& cmd, const std::vector<std::string>& words) {
  std::vector<std::string> positional;
  size_t next = 0;
  while (next < words.size()) {
    // next is already past s when a parser is called, so words[next] is the candidate value and
    // the parser advances next only if it takes it.
    const std::string& s = words[next++];
    // The empty word and a lone "-" are positional.
    if (s.size() < 2 || s[0] != '-') {
      positional.push_back(s);
      continue;
    }
    if (s == "--") {
      positional.insert(positional.end(), words.begin() + static_cast<std::ptrdiff_t>(next),
                        words.end());
      break;
    }
    PARLORA_TRY(s[1] == '-' ? parseLong(cmd, s, words, next) : parseShort(cmd, s, words, next));
  }
  return positional;
}

Status checkArgs(const Command& cmd, const std::vector<std::string>& args) {
  switch (cmd.args) {
    case ArgRule::none:
      if (!args.empty()) {
        // A word that named no sub-command ends up here, which is why the message speaks of a
        // command: "parlora messages foo" is refused for "foo".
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

Status checkRequiredFlags(const Command& cmd) {
  std::string missing;
  for (const Flag* f : sortedByName(cmd.localFlags())) {
    if (!f->required || f->changed) continue;
    // Closes the quotes around one name and opens them for the next, the outer pair being added at
    // the end: "collection", "name".
    if (!missing.empty()) missing += "\", \"";
    missing += f->name;
  }
  if (missing.empty()) return {};
  return fail("required flag(s) \"" + missing + "\" not set");
}

}  // namespace parlora::cli
