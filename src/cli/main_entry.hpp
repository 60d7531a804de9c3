// Adapts the process (argv, environ, file descriptors 1 and 2) to run().
#pragma once

namespace parlora::cli {
int mainEntry(int argc, char** argv, char** envp);
}
