/*
 * Builds the help, usage and suggestion texts as strings from the command tree; only the handler
 * of `help` writes them out. helpText puts the description in front of usageText, which lists the
 * subcommands and passes the local and the inherited flags through flagListing. suggestionText
 * compares a mistyped word with the names of a command's children, and unknownCommandMessage
 * appends what it finds.
 */
#include "cli/help.hpp"

#include <algorithm>

#include "cli/parse.hpp"
#include "cli/root.hpp"
#include "support/text.hpp"

namespace parlora::cli {
namespace {

// Summaries start 14 bytes into the line unless a name is longer than this: two blanks, 11 for the
// name, one blank.
constexpr size_t kMinNamePadding = 11;

std::string trimRightSpace(std::string s) {
  while (!s.empty()) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte: for a text ending in
    // C2 A0, from A0 to C2. Cutting there removes the character whole.
    size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const text::CodePoint r = text::decodeCodePoint(s, start);
    if (!r.valid || !text::isSpace(r.cp)) break;
    s.resize(start);
  }
  return s;
}

std::string padRight(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// Levenshtein distance between two code point sequences.
size_t editDistance(const std::u32string& a, const std::u32string& b) {
  // One row of the distance table is enough: before round i, row[j] is the distance from the first
  // i - 1 code points of a to the first j of b.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      // The three candidates are a deletion, an insertion and a substitution (free when both code
      // points match). Two swapped letters count as two edits, so "hlep" still reaches "help".
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// editDistance(a, b) <= 2, without the quadratic work when the lengths alone
// rule it out (a typed word may be a megabyte long).
bool withinTwoEdits(const std::u32string& a, const std::u32string& b) {
  // The larger size comes first because size_t would wrap below zero. Each edit changes the length
  // by at most one, so the gap is a lower bound of the distance.
  const size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  return gap <= 2 && editDistance(a, b) <= 2;
}

std::string flagListing(const std::vector<const Flag*>& unsorted) {
  const std::vector<const Flag*> flags = sortedByName(unsorted);
  std::vector<std::string> lefts;
  size_t longest = 0;
  for (const Flag* f : flags) {
    // Six blanks stand in for "  -x, ", so the long names line up with and without a shorthand.
    std::string left = f->shorthand != 0 ? "  " + f->shortForm() + ", --" + f->name : "      --" + f->name;
    const std::string word = f->valueWord();
    if (!word.empty()) left += " " + word;
    longest = std::max(longest, left.size());
    lefts.push_back(std::move(left));
  }
  std::string out;
  for (size_t i = 0; i < flags.size(); ++i) {
    const Flag& f = *flags[i];
    out += padRight(lefts[i], longest + 3) + f.usage + f.defaultPart() + "\n";
  }
  // Drops the last line break, since usageText puts its own breaks around each listing.
  return trimRightSpace(std::move(out));
}

// A list of words as the unknown help topic shows it, [`a` `b`]: each word
// between back quotes (or as text::quote writes it when it cannot stand
// between back quotes), separated by blanks, inside square brackets.
std::string backquotedList(const std::vector<std::string>& words) {
  std::string out = "[";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    const std::string& w = words[i];
    bool plain = true;
    for (size_t p = 0; p < w.size();) {
      const text::CodePoint r = text::decodeCodePoint(w, p);
      if (!r.valid || r.cp == U'`' || r.cp == 0xFEFF || (r.cp < 0x20 && r.cp != U'\t') ||
          r.cp == 0x7F) {
        plain = false;
        break;
      }
      p += r.len;
    }
    out += plain ? "`" + w + "`" : text::quote(w);
  }
  return out + "]";
}

}  // namespace

std::string unknownCommandMessage(const Command& root, std::string_view word) {
  return "unknown command " + text::quote(word) + " for " + text::quote(root.path()) +
         suggestionText(root, word);
}

std::string suggestionText(const Command& cmd, std::string_view word) {
  const std::string lowerWord = text::toLower(word);
  const std::u32string typed = text::toCodePoints(lowerWord);
  std::string out;
  for (const auto& c : cmd.children()) {
    if (c->hidden || c->name() == "help") continue;
    const std::string lowerName = text::toLower(c->name());
    // The prefix test catches abbreviations too far off in edits: "sch" is six away from
    // "schedules". An empty word is a prefix of every name.
    if (withinTwoEdits(typed, text::toCodePoints(lowerName)) || lowerName.starts_with(lowerWord)) {
      out += "\t" + c->name() + "\n";
    }
  }
  // The text ends with a line break when there are suggestions and is empty otherwise, so
  // unknownCommandMessage ends either way too.
  return out.empty() ? "" : "\n\nDid you mean this?\n" + out;
}

std::string helpText(const Command& cmd) {
  const std::string& top = cmd.description.empty() ? cmd.summary : cmd.description;
  std::string out;
  if (!top.empty()) out = trimRightSpace(top) + "\n\n";
  return out + usageText(cmd);
}

std::string useLine(const Command& cmd) {
  std::string line = cmd.parent() == nullptr ? cmd.use : cmd.parent()->path() + " " + cmd.use;
  if (line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

std::string usageText(const Command& cmd) {
  const std::vector<const Command*> listed = cmd.listedChildren();
  std::string out = "Usage:";
  if (cmd.handler) out += "\n  " + useLine(cmd);
  if (!listed.empty()) {
    out += "\n  " + cmd.path() + " [command]";
    size_t padding = kMinNamePadding;
    // Measured over all children, not just the listed ones, so a name that isn't shown can still
    // widen the column.
    for (const auto& c : cmd.children()) padding = std::max(padding, c->name().size());
    out += "\n\nAvailable Commands:";
    for (const Command* c : listed) out += "\n  " + padRight(c->name(), padding) + " " + c->summary;
  }
  const std::vector<const Flag*> local = cmd.localFlags();
  if (!local.empty()) out += "\n\nFlags:\n" + flagListing(local);
  const std::vector<const Flag*> inherited = cmd.inheritedFlags();
  if (!inherited.empty()) out += "\n\nGlobal Flags:\n" + flagListing(inherited);
  if (!listed.empty()) {
    out += "\n\nUse \"" + cmd.path() + " [command] --help\" for more information about a command.";
  }
  return out + "\n";
}

void addHelpCommand(Command& root) {
  Command& help = root.add("help [command]", "Help about any command", ArgRule::any, [](Context& ctx) {
    // The lambda captures nothing: it finds the root through the context when it runs.
    const Command& top = ctx.command.root();
    const ConstResolution r = resolve(top, ctx.args);
    // An unknown topic puts the root's usage on standard error, yet still returns 0.
    if (r.unknown) {
      ctx.io.err << text::escapeControls("Unknown help topic " + backquotedList(ctx.args)) + "\n" + usageText(top);
      return 0;
    }
    return printOut(ctx.io, helpText(*r.command));
  });
  help.description = "Help provides help for any command in the application.\nSimply type " +
                     root.name() + " help [path to command] for full details.";
  help.examples = {{"The help of one command, the same as with --help:",
                    root.name() + " help schedules create\n" + root.name() + " schedules create --help"}};
}

}  // namespace parlora::cli
