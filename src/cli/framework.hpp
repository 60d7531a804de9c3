// The command framework: a tree of commands with flags (command.hpp), flag
// values and their conversions (flag.hpp), the resolution of a command line
// to one command with flag parsing and argument checks (parse.hpp), and the
// help and usage texts with suggestions for mistyped words (help.hpp).
//
// Root.cpp strings these together into Execute. Nothing here prints or ends
// the process except the handlers of the `help` command.
#pragma once

#include "cli/command.hpp"
#include "cli/flag.hpp"
#include "cli/help.hpp"
#include "cli/parse.hpp"
