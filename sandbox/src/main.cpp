// parlora-sandbox: loads the state, serves it on loopback until SIGINT or
// SIGTERM, and prints its base URL as the first line on standard output.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "options.hpp"
#include "server.hpp"
#include "service.hpp"
#include "store.hpp"

namespace {

using namespace parlora::sandbox;

int fault(const std::string& message) {
  std::fprintf(stderr, "parlora-sandbox: %s\n", message.c_str());
  return 1;
}

// Loads the state, binds, prints the URL and then runs until stopped, returning the process exit
// code.
int serve(const Options& o) {
  // Block the stop signals in every thread; one thread waits for them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Must come before any thread starts, because new threads inherit the mask; an unblocked thread
  // could be ended by the signal before sigwait sees it.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  auto state = loadState({o.stateFile, o.seedFile}, dayOf(now));
  if (!state) return fault(state.error().text());
  if (o.stateFile) {
    // Saving at once makes an unwritable state file stop the start rather than a later change.
    if (auto saved = saveState(*o.stateFile, *state); !saved) return fault("save state: " + saved.error().text());
  }
  Service service(std::move(*state), {o.token, o.stateFile, {}});
  HttpServer server(service, o.logRequests);
  auto port = server.bind(o.host, o.port);
  if (!port) return fault("error: " + port.error().text());
  if (!isLoopback(o.host)) {
    std::fprintf(stderr, "parlora-sandbox: warning: listening on %s, which is not a loopback address\n", o.host.c_str());
  }
  std::printf("%s\n", baseURL(o.host, *port).c_str());
  // Output to a pipe is buffered, so a parent process waiting for the URL would not see it without
  // the flush.
  std::fflush(stdout);

  std::atomic<bool> stopping = false;
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    // Set before stop(), so that `stopping` is already true when run() returns because of it.
    stopping = true;
    server.stop();
  });
  bool ok = server.run();
  bool bySignal = stopping;
  // If run() ended by itself, the waiter still sits in sigwait and join would hang; this signal
  // wakes it. `bySignal` was copied beforehand because the waiter then sets `stopping` as well.
  if (!bySignal) pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return ok || bySignal ? 0 : fault("the server stopped unexpectedly");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const char* env = std::getenv("PARLORA_SANDBOX_TOKEN");
  auto options = parseOptions(args, env ? env : "");
  if (!options) {
    fault(options.error().text());
    std::fputs("Run 'parlora-sandbox --help' for usage.\n", stderr);
    return 1;
  }
  if (options->help) {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  return serve(*options);
}
