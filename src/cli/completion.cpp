/*
 * Serves shell completion in two halves. The completion command prints a script per shell, made
 * from an embedded template by filling in the program's name and a request command. That hidden
 * request command then receives the words typed so far and prints the candidates for the last one,
 * ending with a directive line. Candidates come from the live command tree, so new commands and
 * flags show up without changes here. The request names are shared by both halves and must stay
 * the same in both.
 */
#include "cli/completion.hpp"

#include <algorithm>
#include <cctype>

#include "cli/root.hpp"

// The arrays are declared without a bound, so each needs its size beside it.
extern const unsigned char kParloraBashCompletion[];
extern const unsigned long kParloraBashCompletionSize;
extern const unsigned char kParloraZshCompletion[];
extern const unsigned long kParloraZshCompletionSize;
extern const unsigned char kParloraFishCompletion[];
extern const unsigned long kParloraFishCompletionSize;
extern const unsigned char kParloraPowershellCompletion[];
extern const unsigned long kParloraPowershellCompletionSize;

namespace parlora::cli {
namespace {

// The two names differ in whether candidates carry descriptions; the script's @REQUEST@ decides
// which one is called.
constexpr std::string_view kRequest = "__complete";
constexpr std::string_view kRequestNoDesc = "__completeNoDesc";

// ---- Scripts ----
// The templates of src/cli/completion/, embedded at build time. @PROGRAM@
// stands for the program's name, @IDENT@ for the same as a shell
// identifier, @REQUEST@ for the request command.

std::string_view embedded(const unsigned char* bytes, unsigned long size) {
  // A view of the embedded bytes, not a copy; the explicit size means no terminating zero is
  // needed.
  return {reinterpret_cast<const char*>(bytes), static_cast<size_t>(size)};
}

// Works in one pass from left to right and copies values straight to the output, so a placeholder
// appearing inside a substituted value would not be expanded again.
std::string fillTemplate(std::string_view tmpl, std::string_view program, bool descriptions) {
  std::string ident(program);
  // Characters that are not alphanumeric or an underscore become underscores, so "my-tool" gives
  // "my_tool". The cast to unsigned char is needed because isalnum is undefined for negative
  // values.
  std::replace_if(ident.begin(), ident.end(),
                  [](char c) { return !(std::isalnum(static_cast<unsigned char>(c)) || c == '_'); },
                  '_');
  const std::pair<std::string_view, std::string> substitutions[] = {
      {"@PROGRAM@", std::string(program)},
      {"@IDENT@", ident},
      {"@REQUEST@", std::string(descriptions ? kRequest : kRequestNoDesc)}};
  std::string out;
  for (size_t i = 0; i < tmpl.size();) {
    bool replaced = false;
    for (const auto& [key, value] : substitutions) {
      if (tmpl.substr(i).starts_with(key)) {
        out += value;
        i += key.size();
        replaced = true;
        break;
      }
    }
    // Reached when no placeholder starts at this position; a lone @ is therefore copied like other
    // text.
    if (!replaced) out += tmpl[i++];
  }
  return out;
}

// ---- Candidates ----

std::string firstLine(std::string_view s) { return std::string(s.substr(0, s.find('\n'))); }

// Collects the reply, one candidate per line with an optional description after a tab.
// Descriptions are cut to their first line, since a line break inside one would read as another
// candidate.
struct Candidates {
  bool descriptions;
  std::string text;
  void add(std::string_view name, std::string_view description) {
    text += name;
    if (descriptions && !description.empty()) text.append("\t").append(firstLine(description));
    text += '\n';
  }
  // Ends the reply with a colon and the directive number on a line of its own, so it is to be
  // called once, after the last add.
  std::string done(int directive) { return text.append(":").append(std::to_string(directive)).append("\n"); }
};

// Offers the accepted flags that match the current word, leaving out those already typed unless
// they are lists or arrays, which may be given again.
void addFlags(const Command& cmd, const std::vector<std::string>& typed, std::string_view current,
              Candidates& out) {
  for (const Flag* f : sortedByName(cmd.acceptedFlags())) {
    const bool repeatable = f->kind == FlagKind::list || f->kind == FlagKind::array;
    const std::string longForm = "--" + f->name;
    const bool given = std::any_of(typed.begin(), typed.end(), [&](const std::string& w) {
      // Covers "--pagesize 3" and "--pagesize=3". The equals sign in the prefix test keeps a
      // longer flag name that merely begins with this one from counting as this flag.
      return w == longForm || w.starts_with(longForm + "=") || (f->shorthand != 0 && w == f->shortForm());
    });
    if (given && !repeatable) continue;
    // A current word of "-" matches both forms, so a flag with a shorthand is offered twice; "--"
    // matches the long form alone.
    if (longForm.starts_with(current)) out.add(longForm, f->usage);
    if (f->shorthand != 0 && f->shortForm().starts_with(current)) out.add(f->shortForm(), f->usage);
  }
}

void addSubCommands(const Command& cmd, std::string_view current, Candidates& out) {
  for (const Command* c : cmd.listedChildren()) {
    if (c->name().starts_with(current)) out.add(c->name(), c->summary);
  }
}

// The words typed for a command, read as the parser reads them.
struct TypedWords {
  std::vector<std::string> positional;  // flags and their values left out
  bool afterDashes = false;             // "--" was typed: the rest is positional
  bool valueDue = false;                // the last word is a flag waiting for its value
};

// Separates positional words from flags and their values. With "--pagesize 3 abc" the 3 is skipped
// as the flag's value and "abc" is kept. `words` excludes the word being completed, so a flag at
// the end that takes a value leaves valueDue set.
TypedWords readTyped(const Command& cmd, const std::vector<std::string>& words) {
  TypedWords t;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (t.afterDashes) {
      t.positional.push_back(w);
    } else if (w == "--") {
      t.afterDashes = true;
    } else if (w.size() > 1 && w[0] == '-') {
      if (!takesNextWord(cmd, w)) continue;
      if (i + 1 == words.size()) {
        t.valueDue = true;
      } else {
        ++i;
      }
    } else {
      t.positional.push_back(w);
    }
  }
  return t;
}

}  // namespace

bool isCompleteRequest(std::string_view word) { return word == kRequest || word == kRequestNoDesc; }

// The last of `words` is the one being completed and may be empty. It is taken off first, so that
// the command is resolved from finished words alone. Then a flag value, a flag name and finally a
// sub-command or positional word are considered, in that order.
std::string completeRequest(const Command& root, std::vector<std::string> words, bool descriptions) {
  Candidates out{.descriptions = descriptions, .text = {}};
  const std::string current = words.empty() ? std::string() : words.back();
  if (!words.empty()) words.pop_back();
  const ConstResolution r = resolve(root, words);
  if (r.unknown) return out.done(kDirectiveError);
  const Command& cmd = *r.command;
  const TypedWords typed = readTyped(cmd, r.words);
  if (!typed.afterDashes) {
    // The current word is a flag's value, either after the flag or behind "=". Nothing is known
    // about it here, so no candidates are given, and directive 0 is used in place of
    // kDirectiveNoFiles.
    if (typed.valueDue || (current.starts_with("--") && current.find('=') != std::string::npos)) {
      return out.done(0);
    }
    if (current.starts_with("-")) {
      addFlags(cmd, r.words, current, out);
      return out.done(kDirectiveNoFiles);
    }
  }
  // The words after help name a command, so they are resolved from the root: for "help chats s"
  // the topic is chats and the candidate is "search". An unknown topic gives an empty list, not an
  // error. If the root has no help command, child returns null and the test is false.
  if (&cmd == root.child("help")) {
    const ConstResolution topic = resolve(root, typed.positional);
    if (!topic.unknown) addSubCommands(*topic.command, current, out);
    return out.done(kDirectiveNoFiles);
  }
  addSubCommands(cmd, current, out);
  if (cmd.args != ArgRule::none) {
    for (const std::string& word : cmd.validArgs) {
      if (word.starts_with(current)) out.add(word, "");
    }
  }
  return out.done(kDirectiveNoFiles);
}

// A request such as "__complete chats s" hands the words "chats" and "s" to completeRequest, which
// answers with "search", its summary and the directive line.
void addCompleteRequestCommands(Command& root) {
  for (const std::string_view request : {kRequest, kRequestNoDesc}) {
    const bool descriptions = request == kRequest;
    Command& c = root.add(std::string(request) + " [command-line]",
                          "Request shell completion choices for the specified command-line",
                          ArgRule::any, [descriptions](Context& ctx) {
                            const Command& top = ctx.command.root();
                            return printOut(ctx.io, completeRequest(top, ctx.args, descriptions));
                          });
    c.hidden = true;
    // Words such as "--pagesize" must reach completeRequest untouched, so none of them may be
    // parsed as flags of the request command itself.
    c.rawArgs = true;
  }
}

std::string bashScript(std::string_view program, bool descriptions) {
  return fillTemplate(embedded(kParloraBashCompletion, kParloraBashCompletionSize), program, descriptions);
}
std::string zshScript(std::string_view program, bool descriptions) {
  return fillTemplate(embedded(kParloraZshCompletion, kParloraZshCompletionSize), program, descriptions);
}
std::string fishScript(std::string_view program, bool descriptions) {
  return fillTemplate(embedded(kParloraFishCompletion, kParloraFishCompletionSize), program, descriptions);
}
std::string powershellScript(std::string_view program, bool descriptions) {
  return fillTemplate(embedded(kParloraPowershellCompletion, kParloraPowershellCompletionSize), program,
                      descriptions);
}

// Takes the program's name from the root for the help texts and examples, so they match however
// the root is named. One sub-command is added per row of the table below.
void addCompletionCommand(Command& root) {
  const std::string program = root.name();
  Command& completion =
      root.add("completion", "Generate the autocompletion script for the specified shell");
  completion.description = "Generate the autocompletion script for " + program +
                           " for the specified shell.\n"
                           "See each sub-command's help for details on how to use the generated "
                           "script.\n";
  completion.examples = {{"Write the scripts of all four shells into files:",
                          "for shell in bash zsh fish powershell; do\n  " + program +
                              " completion $shell >completion.$shell\ndone"}};

  // Ties a sub-command's name to its script function and manual texts; another shell needs a row
  // here and a script function.
  struct Shell {
    const char* name;
    std::string (*script)(std::string_view, bool);
    std::string description;
    Example example;
  };
  const Shell shells[] = {
      {"bash", bashScript,
       "Generate the autocompletion script for the bash shell.\n\n"
       "It works best with the 'bash-completion' package installed.\n\n"
       "To load completions in your current shell session:\n\n"
       "\tsource <(" + program + " completion bash)\n\n"
       "To load completions for every new session of your user, execute once:\n\n"
       "\tmkdir -p ~/.local/share/bash-completion/completions\n"
       "\t" + program + " completion bash > ~/.local/share/bash-completion/completions/" + program + "\n\n"
       "This needs a ~/.bashrc that loads bash-completion, as Debian's default one\n"
       "for new users does (root's does not). If yours does not, execute once:\n\n"
       "\techo '. /usr/share/bash-completion/bash_completion' >> ~/.bashrc\n\n"
       "You will need to start a new shell for this setup to take effect.\n",
       {"Check that bash loads the script and completes the command with it:",
        "bash -c 'source <(" + program + " completion bash) && complete -p " + program + "'"}},
      {"zsh", zshScript,
       "Generate the autocompletion script for the zsh shell.\n\n"
       "If shell completion is not already enabled in your environment you will need\n"
       "to enable it. You can execute the following once:\n\n"
       "\techo \"autoload -U compinit; compinit\" >> ~/.zshrc\n\n"
       "To load completions in your current shell session:\n\n"
       "\tsource <(" + program + " completion zsh)\n\n"
       "To load completions for every new session of your user, execute once:\n\n"
       "\tmkdir -p ~/.zfunc\n"
       "\t" + program + " completion zsh > ~/.zfunc/_" + program + "\n"
       "\techo 'fpath=(~/.zfunc $fpath)' >> ~/.zshenv\n\n"
       "You will need to start a new shell for this setup to take effect.\n",
       {"The script without the descriptions of commands and flags, in a file of its own:",
        program + " completion zsh --no-descriptions >_" + program}},
      {"fish", fishScript,
       "Generate the autocompletion script for the fish shell.\n\n"
       "To load completions in your current shell session:\n\n"
       "\t" + program + " completion fish | source\n\n"
       "To load completions for every new session of your user, execute once:\n\n"
       "\tmkdir -p ~/.config/fish/completions\n"
       "\t" + program + " completion fish > ~/.config/fish/completions/" + program + ".fish\n\n"
       "You will need to start a new shell for this setup to take effect.\n",
       {"The candidates fish offers after the script is loaded:",
        "fish -c '" + program + " completion fish | source; complete -C \"" + program + " sch\"'"}},
      {"powershell", powershellScript,
       "Generate the autocompletion script for powershell.\n\n"
       "To load completions in your current shell session:\n\n"
       "\t" + program + " completion powershell | Out-String | Invoke-Expression\n\n"
       "To load completions for every new session, add the output of the above command\n"
       "to your powershell profile.\n",
       {"Save the script to load it in PowerShell on another machine (. ./" + program + ".ps1):",
        program + " completion powershell >" + program + ".ps1"}},
  };
  for (const Shell& shell : shells) {
    Command& c = completion.add(shell.name, std::string("Generate the autocompletion script for ") + shell.name);
    c.description = shell.description;
    c.examples = {shell.example};
    const FlagRef<bool> noDescriptions = c.boolFlag("no-descriptions", "disable completion descriptions");
    // The function pointer is copied into the handler because `shells` is gone when the handler
    // runs. The flag is likewise read only then, after parsing, and is negated because the script
    // functions ask whether descriptions are wanted.
    c.handler = [script = shell.script, noDescriptions](Context& ctx) {
      const std::string rootName = ctx.command.root().name();
      if (auto s = writeOut(ctx, script(rootName, !*noDescriptions)); !s) return exitOnErr(ctx, s.error());
      return 0;
    };
  }
}

}  // namespace parlora::cli
