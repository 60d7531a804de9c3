/*
 * Hands the process's arguments and environment to mainEntry and returns its result as the exit
 * status.
 */
#include "cli/main_entry.hpp"

int main(int argc, char** argv, char** envp) { return parlora::cli::mainEntry(argc, argv, envp); }
