/*
 * Turns the command tree into roff manual pages, returned in memory with their file names.
 * manPages starts collect at the root; collect goes down through the listed children and has page
 * write each text, section by section from NAME to SEE ALSO. The append functions add to one
 * string and leave it at the start of a line, where roff expects its next request. Plain text must
 * go through roffText once: a second pass would escape the backslashes of the first.
 */
#include "cli/manpage.hpp"

#include <algorithm>

#include "cli/body_doc.hpp"
#include "cli/help.hpp"
#include "support/encoding.hpp"
#include "support/text.hpp"

namespace parlora::cli {
namespace {

// Fixed sections, already roff.
constexpr std::string_view kEnvironment = R"(.SH ENVIRONMENT
.TP
.B PARLORA_TOKEN
The bearer token, used when \fB\-\-token\fR is not given.
.TP
.B PARLORA_BASE_URL
The API base URL, used when \fB\-\-base\-url\fR is not given and the variable is not empty.
.TP
.B PARLORA_DEBUG
Set to \fBapi\fR (or \fB1\fR), every HTTP exchange is traced on standard error, in lines that begin with \(lq*\ \(rq (what the tool does: the proxy chosen and why, redirects and whether the token went along, the address, protocol and timings), \(lq>\ \(rq (the request: method, URL, headers, the size and first KiB of the body) or \(lq<\ \(rq (the response: status line, headers, the size and first KiB of the body). The token and every password are hidden, and an attachment appears as its size. Standard output and the exit status stay as they are.
.TP
.BR HTTPS_PROXY ", " https_proxy
The proxy for https URLs; the lower\-case name wins when both are set.
.TP
.BR HTTP_PROXY ", " http_proxy
The proxy for http URLs; the lower\-case name wins when both are set. \fBHTTP_PROXY\fR is not used when \fBREQUEST_METHOD\fR is set, as in a CGI program, where it holds a request header.
.TP
.BR NO_PROXY ", " no_proxy
Hosts reached without the proxy. Loopback addresses are never proxied.
.TP
.B SSL_CERT_FILE
A file of trusted certificate authorities (PEM) used instead of the system's.
.TP
.B SSL_CERT_DIR
A folder of trusted certificate authorities (hashed names, as made by \fBopenssl rehash\fR) used instead of the system's.
)";

constexpr std::string_view kExitStatus = R"(.SH "EXIT STATUS"
.TP
.B 0
Success, also after help or a completion script.
.TP
.B 1
Any failure: a usage error, a fault in the input, a refusal by the service, or a network or file error.
.TP
.B 130
Interrupted with Ctrl\-C (SIGINT). SIGTERM and SIGHUP end the program by that signal.
)";

std::string pageName(const Command& cmd) {
  // The path "parlora schedules create" gives parlora-schedules-create. File names, titles and
  // cross references all use this name, so they agree.
  std::string name = cmd.path();
  std::replace(name.begin(), name.end(), ' ', '-');
  return name;
}

std::string pageReference(const Command& cmd) { return "\\fB" + roffText(pageName(cmd)) + "\\fR(1)"; }

// The views point into the caller's text, which must outlive them. A final line break yields one
// more, empty line: "a\n" gives "a" and "".
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

// Tabs as blanks up to the next multiple of eight columns.
std::string expandTabs(std::string_view line) {
  std::string out;
  for (const char c : line) {
    if (c == '\t') {
      // With 3 bytes written a tab adds 5 blanks, with 8 it adds 8, so a tab is never lost.
      out.append(8 - out.size() % 8, ' ');
    } else {
      out += c;
    }
  }
  return out;
}

// Paragraphs are separated by empty lines. A paragraph with an indented
// line (a layout, a command to type) keeps its lines as they are; the others
// are filled.
void appendParagraphs(std::string& out, std::string_view text) {
  // Starts with one open paragraph. Only the last one can be empty, since a blank line opens
  // another just when the current one has lines; runs of blank lines therefore count as one
  // separator.
  std::vector<std::vector<std::string_view>> paragraphs(1);
  for (const std::string_view line : splitLines(text)) {
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
    } else {
      paragraphs.back().push_back(line);
    }
  }
  // Removes the paragraph left open by trailing blank lines. A text of blank lines only leaves
  // none, and nothing is written.
  if (paragraphs.back().empty()) paragraphs.pop_back();
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) out += ".PP\n";
    const auto& lines = paragraphs[i];
    const bool indented = std::any_of(lines.begin(), lines.end(), [](std::string_view l) {
      return l.starts_with(' ') || l.starts_with('\t');
    });
    // No-fill mode keeps the line breaks; without it roff would join the lines of a layout into
    // running text.
    if (indented) out += ".nf\n";
    for (const std::string_view line : lines) out += roffText(expandTabs(line)) + "\n";
    if (indented) out += ".fi\n";
  }
}

// A list of entries: the term in bold, its type in italics, then its text.
void appendEntries(std::string& out, const std::vector<ManEntry>& entries, const BodyDoc* body = nullptr) {
  for (const ManEntry& e : entries) {
    out += ".TP\n\\fB" + roffText(e.term) + "\\fR";
    if (!e.type.empty()) out += " \\fI" + roffText(e.type) + "\\fR";
    // Only appendBody passes a body, so entries of other sections are never marked as required.
    if (body != nullptr && isRequiredKey(*body, e.term)) out += ", required";
    // An entry without text gets the zero-width \&, because an empty line would come out as
    // vertical space.
    out += "\n" + (e.text.empty() ? std::string("\\&") : roffText(e.text)) + "\n";
  }
}

void appendSection(std::string& out, const ManSection& s, std::string_view heading) {
  out += std::string(heading) + " \"" + roffText(s.title) + "\"\n";
  if (!s.intro.empty()) appendParagraphs(out, s.intro);
  appendEntries(out, s.entries);
  if (!s.outro.empty()) {
    // Ends the hanging indent of the last .TP entry, so the closing text starts at the left margin
    // again.
    out += ".PP\n";
    appendParagraphs(out, s.outro);
  }
}

// Lines kept as they are, indented: a command to type, a JSON text.
void appendDisplay(std::string& out, std::string_view lines) {
  // The lines should come without a final break, as one is added here; a second would show as an
  // empty line before .fi.
  out += ".PP\n.RS 4\n.nf\n" + roffText(lines) + "\n.fi\n.RE\n";
}

// "\fBa\fR", "\fBa\fR or \fBb\fR", "\fBa\fR, \fBb\fR or \fBc\fR".
std::string keyList(const std::vector<std::string>& keys) {
  std::string out;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += i + 1 == keys.size() ? " or " : ", ";
    out += "\\fB" + roffText(keys[i]) + "\\fR";
  }
  return out;
}

void appendBody(std::string& out, const BodyDoc& body) {
  out += ".SH \"REQUEST BODY\"\n";
  appendParagraphs(out, body.intro);
  appendEntries(out, body.keys, &body);
  if (!body.rules.empty()) {
    out += ".PP\nThe body must have:\n";
    for (const BodyRule& rule : body.rules) {
      out += ".IP \\(bu 2\n";
      // A single key is named alone, while several are alternatives: "at least one of a, b or c".
      out += rule.keys.size() == 1 ? keyList(rule.keys) : "at least one of " + keyList(rule.keys);
      if (!rule.when.empty()) out += ", " + roffText(rule.when);
      out += "\n";
    }
  }
  out += ".PP\nA valid body, as EXAMPLES sends it:\n";
  // bodyExample puts the same text into the first example, which is what makes the sentence above
  // true.
  appendDisplay(out, body.example);
  for (const ManSection& s : body.more) appendSection(out, s, ".SS");
}

// The example that sends the documented body from a file.
Example bodyExample(const Command& cmd, const BodyDoc& body) {
  std::string line = cmd.path();
  // The arguments are joined as they are, so each must already be written as the shell expects it.
  for (const std::string& arg : body.exampleArgs) line += " " + arg;
  // The quotes around EOF stop the shell from expanding dollar signs and back quotes inside the
  // JSON.
  return Example{.what = "Send the body shown under REQUEST BODY from a file:",
                 .commands = "cat >body.json <<'EOF'\n" + body.example + "\nEOF\n" + line + " --file body.json"};
}

void appendExamples(std::string& out, const Command& cmd) {
  std::vector<Example> examples;
  // The example made from the body goes before the command's own ones. With neither, the heading
  // is left out too.
  if (cmd.body) examples.push_back(bodyExample(cmd, *cmd.body));
  examples.insert(examples.end(), cmd.examples.begin(), cmd.examples.end());
  if (examples.empty()) return;
  out += ".SH EXAMPLES\n";
  for (size_t i = 0; i < examples.size(); ++i) {
    if (i > 0) out += ".PP\n";
    out += roffText(examples[i].what) + "\n";
    appendDisplay(out, examples[i].commands);
  }
}

void appendFlags(std::string& out, const std::vector<const Flag*>& flags) {
  for (const Flag* f : sortedByName(flags)) {
    out += ".TP\n";
    if (f->shorthand != 0) out += "\\fB" + roffText(f->shortForm()) + "\\fR, ";
    out += "\\fB" + roffText("--" + f->name) + "\\fR";
    if (const std::string word = f->valueWord(); !word.empty()) out += " \\fI" + word + "\\fR";
    out += "\n" + roffText(f->usage + f->defaultPart()) + "\n";
  }
}

std::string page(const Command& cmd, std::string_view version) {
  const std::string name = pageName(cmd);
  const std::vector<const Command*> listed = cmd.listedChildren();
  std::string out = ".\\\" Made from the command tree of " + roffText(cmd.root().name()) +
                    " when it was built.\n";
  // The empty third argument is the date, so the page depends on the command tree and the version
  // alone.
  out += ".TH \"" + roffText(text::toUpper(name)) + "\" \"1\" \"\" \"" + roffText(cmd.root().name()) + " " +
         roffText(version) + "\" \"User Commands\"\n";
  // No hyphenation, ragged right: names, URLs and options stay whole.
  out += ".nh\n.ad l\n";

  // The form "name \- summary" on one line is what whatis and apropos index.
  out += ".SH NAME\n" + roffText(name) + " \\- " + roffText(cmd.summary) + "\n";

  out += ".SH SYNOPSIS\n.nf\n";
  const std::string bold = "\\fB" + roffText(cmd.path()) + "\\fR";
  // Cuts the path off the use line to set it in bold separately: "parlora help [command] [flags]"
  // leaves " [command] [flags]". This relies on the use line beginning with the path.
  if (cmd.handler) out += bold + roffText(useLine(cmd).substr(cmd.path().size())) + "\n";
  if (!listed.empty()) out += bold + " [command]\n";
  out += ".fi\n";

  out += ".SH DESCRIPTION\n";
  appendParagraphs(out, cmd.description.empty() ? cmd.summary : cmd.description);

  if (!listed.empty()) {
    out += ".SH COMMANDS\n";
    for (const Command* c : listed) {
      out += ".TP\n\\fB" + roffText(c->name()) + "\\fR\n" + roffText(c->summary) + "; see " +
             pageReference(*c) + ".\n";
    }
  }

  out += ".SH OPTIONS\n";
  appendFlags(out, cmd.localFlags());
  if (const auto inherited = cmd.inheritedFlags(); !inherited.empty()) {
    out += ".SS \"Global options\"\n";
    appendFlags(out, inherited);
  }

  if (cmd.body) appendBody(out, *cmd.body);
  for (const ManSection& s : cmd.sections) appendSection(out, s, ".SH");

  out += kEnvironment;
  out += kExitStatus;
  appendExamples(out, cmd);

  out += ".SH \"SEE ALSO\"\n";
  std::vector<std::string> related;
  if (cmd.parent() != nullptr) related.push_back(pageReference(*cmd.parent()));
  for (const Command* c : listed) related.push_back(pageReference(*c));
  // Reached only by a root without listed children, which then refers to itself so that the
  // section isn't empty.
  if (related.empty()) related.push_back(pageReference(cmd.root()));
  for (size_t i = 0; i < related.size(); ++i) {
    out += related[i] + (i + 1 < related.size() ? ",\n" : "\n");
  }
  return out;
}

void collect(const Command& cmd, std::string_view version, std::vector<ManPage>& pages) {
  pages.push_back(ManPage{.fileName = pageName(cmd) + ".1", .text = page(cmd, version)});
  // A command that isn't listed gets no page, and neither does anything below it.
  for (const Command* c : cmd.listedChildren()) collect(*c, version, pages);
}

}  // namespace

std::vector<ManPage> manPages(const Command& root, std::string_view version) {
  std::vector<ManPage> pages;
  collect(root, version, pages);
  return pages;
}

std::string roffText(std::string_view s) {
  std::string out;
  // Starts true because the caller may place the text at the start of a line. Elsewhere an extra
  // \& does no harm, as it has no width.
  bool lineStart = true;
  for (size_t i = 0; i < s.size();) {
    const text::CodePoint r = text::decodeCodePoint(s, i);
    i += r.len;
    // A dot or an apostrophe opening a line would make roff read it as a request and drop the
    // text: ".env" becomes "\&.env".
    if (lineStart && (r.cp == U'.' || r.cp == U'\'')) out += "\\&";
    lineStart = r.cp == U'\n';
    if (r.cp == U'\\') {
      out += "\\e";
    } else if (r.cp == U'-') {
      // A bare hyphen may be typeset as a typographic one; \- keeps options such as --file fit for
      // copying into a shell.
      out += "\\-";
    } else if (r.cp < 0x80) {
      out += static_cast<char>(r.cp);
    } else {
      // At least four digits, as many as the code point has.
      int digits = 4;
      while (digits < 8 && (r.cp >> (4 * digits)) != 0) ++digits;
      // U+00E9 gives \[u00E9] and U+1F600, which needs a fifth digit, \[u1F600]. The limit of 8
      // digits keeps the shift above below 32 bits.
      out += "\\[u";
      encoding::appendHex(out, r.cp, digits, encoding::HexCase::upper);
      out += ']';
    }
  }
  return out;
}

}  // namespace parlora::cli
