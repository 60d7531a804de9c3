#include "cli/completion.hpp"

#include <algorithm>
#include <cctype>

#include "cli/root.hpp"

namespace parlora::cli {
namespace {

constexpr std::string_view kRequest = "__complete";
constexpr std::string_view kRequestNoDesc = "__completeNoDesc";

// ---- Scripts ----
// @PROGRAM@ is the program's name, @IDENT@ the same as a shell identifier,
// @REQUEST@ the request command.

constexpr std::string_view kBashScript = R"SH(# bash completion for @PROGRAM@
#
# Load it into the current shell with:
#     source <(@PROGRAM@ completion bash)

__@IDENT@_complete() {
    local cur words cword
    if declare -F _get_comp_words_by_ref >/dev/null 2>&1; then
        _get_comp_words_by_ref -n =: cur words cword
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
    COMPREPLY=()

    local program=${words[0]}
    [[ $program == "~/"* ]] && program=$HOME/${program#"~/"}
    local output
    output=$("$program" @REQUEST@ "${words[@]:1:cword-1}" "$cur" 2>/dev/null) || return 0

    local -a lines
    mapfile -t lines <<<"$output"
    local last=$(( ${#lines[@]} - 1 ))
    local directive=${lines[last]#:}
    unset "lines[last]"
    [[ $directive =~ ^[0-9]+$ ]] || return 0
    (( directive & 1 )) && return 0

    if (( ${#lines[@]} == 0 )); then
        # No candidate: fall back to file names unless told otherwise.
        (( directive & 4 )) || compopt -o default 2>/dev/null
        return 0
    fi
    if (( ${#lines[@]} == 1 )); then
        COMPREPLY=("${lines[0]%%$'\t'*}")
        return 0
    fi
    # Several candidates: show each description beside its name.
    local line name width=0
    for line in "${lines[@]}"; do
        name=${line%%$'\t'*}
        (( ${#name} > width )) && width=${#name}
    done
    for line in "${lines[@]}"; do
        name=${line%%$'\t'*}
        if [[ $line == *$'\t'* ]]; then
            printf -v line '%-*s  (%s)' "$width" "$name" "${line#*$'\t'}"
            COMPREPLY+=("$line")
        else
            COMPREPLY+=("$name")
        fi
    done
}

complete -F __@IDENT@_complete @PROGRAM@
)SH";

constexpr std::string_view kZshScript = R"SH(#compdef @PROGRAM@
# zsh completion for @PROGRAM@
#
# Load it into the current shell (after compinit) with:
#     source <(@PROGRAM@ completion zsh)
# or save it as _@PROGRAM@ in a folder of $fpath.

_@IDENT@() {
  local program=${words[1]/#\~/$HOME}
  local output directive line name
  local -a lines candidates
  output=$("$program" @REQUEST@ "${(@)words[2,CURRENT-1]}" "${words[CURRENT]}" 2>/dev/null) || return 1

  lines=("${(@f)output}")
  directive=${lines[-1]#:}
  lines=("${(@)lines[1,-2]}")
  [[ $directive == <-> ]] || return 1
  (( directive & 1 )) && return 1

  for line in "${lines[@]}"; do
    [[ -n $line ]] || continue
    name=${line%%$'\t'*}
    name=${name//:/\\:}
    if [[ $line == *$'\t'* ]]; then
      candidates+=("$name:${line#*$'\t'}")
    else
      candidates+=("$name")
    fi
  done
  if (( ${#candidates} )); then
    _describe -t @IDENT@-candidates 'completions' candidates
    return
  fi
  # No candidate: fall back to file names unless told otherwise.
  (( directive & 4 )) && return 1
  _files
}

if [[ ${funcstack[1]} == _@IDENT@ ]]; then
  _@IDENT@ "$@"
else
  compdef _@IDENT@ @PROGRAM@
fi
)SH";

constexpr std::string_view kFishScript = R"SH(# fish completion for @PROGRAM@
#
# Load it into the current shell with:
#     @PROGRAM@ completion fish | source

# Asks the program for the candidates of the command line and keeps them in
# $__@IDENT@_candidates. Fails when fish should complete file names instead.
function __@IDENT@_prepare_candidates
    set -g __@IDENT@_candidates
    set -l words (commandline -opc)
    set -l program $words[1]
    set -e words[1]
    set -l output ($program @REQUEST@ $words (commandline -ct) 2>/dev/null)
    or return 0
    set -l directive (string replace -r '^:' '' -- $output[-1])
    set -e output[-1]
    string match -qr '^[0-9]+$' -- $directive
    or return 0
    if test (math "bitand($directive, 1)") -ne 0
        return 0
    end
    set -g __@IDENT@_candidates $output
    if test (count $output) -eq 0; and test (math "bitand($directive, 4)") -eq 0
        return 1
    end
    return 0
end

complete -c @PROGRAM@ -e
complete -c @PROGRAM@ -n __@IDENT@_prepare_candidates -f -a '$__@IDENT@_candidates'
)SH";

constexpr std::string_view kPowershellScript = R"SH(# powershell completion for @PROGRAM@
#
# Load it into the current session with:
#     @PROGRAM@ completion powershell | Out-String | Invoke-Expression

Register-ArgumentCompleter -Native -CommandName '@PROGRAM@' -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)

    # The words before the cursor, without the program name and the current word.
    $elements = @($CommandAst.CommandElements |
        Where-Object { $_.Extent.EndOffset -le $CursorPosition } |
        ForEach-Object { $_.Extent.Text })
    $program = $elements[0]
    $words = @($elements | Select-Object -Skip 1)
    if ($WordToComplete -ne '' -and $words.Count -gt 0) {
        $words = @($words | Select-Object -First ($words.Count - 1))
    }
    # Older PowerShell drops empty arguments to native programs.
    $current = $WordToComplete
    $version = $PSVersionTable.PSVersion
    if ($current -eq '' -and ($version.Major -lt 7 -or ($version.Major -eq 7 -and $version.Minor -lt 3))) {
        $current = '""'
    }

    $output = & $program @REQUEST@ @words $current 2>$null
    $directive = 0
    $results = @()
    foreach ($line in @($output)) {
        if ($line -match '^:(\d+)$') {
            $directive = [int]$Matches[1]
            continue
        }
        $name, $description = $line -split "`t", 2
        if (-not $description) { $description = $name }
        $results += [System.Management.Automation.CompletionResult]::new(
            $name, $name, 'ParameterValue', $description)
    }
    if (($directive -band 1) -ne 0) { return }
    $results
}
)SH";

std::string fillTemplate(std::string_view tmpl, std::string_view program, bool descriptions) {
  std::string ident(program);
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
    if (!replaced) out += tmpl[i++];
  }
  return out;
}

// ---- Candidates ----

std::string firstLine(std::string_view s) { return std::string(s.substr(0, s.find('\n'))); }

struct Candidates {
  bool descriptions;
  std::string text;
  void add(std::string_view name, std::string_view description) {
    text += name;
    if (descriptions && !description.empty()) text.append("\t").append(firstLine(description));
    text += '\n';
  }
  std::string done(int directive) { return text.append(":").append(std::to_string(directive)).append("\n"); }
};

void addFlags(const Command& cmd, const std::vector<std::string>& typed, std::string_view current,
              Candidates& out) {
  for (const Flag* f : sortedByName(cmd.acceptedFlags())) {
    const bool repeatable = f->kind == FlagKind::list || f->kind == FlagKind::array;
    const std::string longForm = "--" + f->name;
    const bool given = std::any_of(typed.begin(), typed.end(), [&](const std::string& w) {
      return w == longForm || w.starts_with(longForm + "=") || (f->shorthand != 0 && w == f->shortForm());
    });
    if (given && !repeatable) continue;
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

std::string completeRequest(const Command& root, std::vector<std::string> words, bool descriptions) {
  Candidates out{.descriptions = descriptions, .text = {}};
  const std::string current = words.empty() ? std::string() : words.back();
  if (!words.empty()) words.pop_back();
  const ConstResolution r = resolve(root, words);
  if (r.unknown) return out.done(kDirectiveError);
  const Command& cmd = *r.command;
  const TypedWords typed = readTyped(cmd, r.words);
  if (!typed.afterDashes) {
    if (typed.valueDue || (current.starts_with("--") && current.find('=') != std::string::npos)) {
      return out.done(0);
    }
    if (current.starts_with("-")) {
      addFlags(cmd, r.words, current, out);
      return out.done(kDirectiveNoFiles);
    }
  }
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

void addCompleteRequestCommands(Command& root) {
  for (const std::string_view request : {kRequest, kRequestNoDesc}) {
    const bool descriptions = request == kRequest;
    Command& c = root.add(std::string(request) + " [command-line]",
                          "Request shell completion choices for the specified command-line",
                          ArgRule::any, [descriptions](Context& ctx) {
                            const Command& top = ctx.command.root();
                            ctx.io.out << completeRequest(top, ctx.args, descriptions);
                            return 0;
                          });
    c.hidden = true;
    c.rawArgs = true;
  }
}

std::string bashScript(std::string_view program, bool descriptions) {
  return fillTemplate(kBashScript, program, descriptions);
}
std::string zshScript(std::string_view program, bool descriptions) {
  return fillTemplate(kZshScript, program, descriptions);
}
std::string fishScript(std::string_view program, bool descriptions) {
  return fillTemplate(kFishScript, program, descriptions);
}
std::string powershellScript(std::string_view program, bool descriptions) {
  return fillTemplate(kPowershellScript, program, descriptions);
}

void addCompletionCommand(Command& root) {
  const std::string program = root.name();
  Command& completion =
      root.add("completion", "Generate the autocompletion script for the specified shell");
  completion.description = "Generate the autocompletion script for " + program +
                           " for the specified shell.\n"
                           "See each sub-command's help for details on how to use the generated "
                           "script.\n";

  struct Shell {
    const char* name;
    std::string (*script)(std::string_view, bool);
    std::string description;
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
       "You will need to start a new shell for this setup to take effect.\n"},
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
       "You will need to start a new shell for this setup to take effect.\n"},
      {"fish", fishScript,
       "Generate the autocompletion script for the fish shell.\n\n"
       "To load completions in your current shell session:\n\n"
       "\t" + program + " completion fish | source\n\n"
       "To load completions for every new session of your user, execute once:\n\n"
       "\tmkdir -p ~/.config/fish/completions\n"
       "\t" + program + " completion fish > ~/.config/fish/completions/" + program + ".fish\n\n"
       "You will need to start a new shell for this setup to take effect.\n"},
      {"powershell", powershellScript,
       "Generate the autocompletion script for powershell.\n\n"
       "To load completions in your current shell session:\n\n"
       "\t" + program + " completion powershell | Out-String | Invoke-Expression\n\n"
       "To load completions for every new session, add the output of the above command\n"
       "to your powershell profile.\n"},
  };
  for (const Shell& shell : shells) {
    Command& c = completion.add(shell.name, std::string("Generate the autocompletion script for ") + shell.name);
    c.description = shell.description;
    const FlagRef<bool> noDescriptions = c.boolFlag("no-descriptions", "disable completion descriptions");
    c.handler = [script = shell.script, noDescriptions](Context& ctx) {
      const std::string rootName = ctx.command.root().name();
      if (auto s = writeOut(ctx, script(rootName, !*noDescriptions)); !s) return exitOnErr(ctx, s.error());
      return 0;
    };
  }
}

}  // namespace parlora::cli
