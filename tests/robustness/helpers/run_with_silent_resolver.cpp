// run_with_silent_resolver DIR PROGRAM [ARG...]
//
// Runs PROGRAM in a network namespace of its own, where only loopback
// exists, and a private mount namespace where /etc/resolv.conf and
// /etc/nsswitch.conf are those in DIR (so that no name service of the
// machine's answers instead). A UDP socket bound to 127.0.0.1:53 is handed
// down to PROGRAM and never read: a name server that takes every question
// and answers none. Nothing outside the two namespaces changes. Needs
// root; exits with 77 when the namespaces cannot be made.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kCannotIsolate = 77;

int fail(const char* what) {
  std::fprintf(stderr, "run_with_silent_resolver: %s: %s\n", what, std::strerror(errno));
  return 1;
}

// A new network namespace starts with loopback down.
bool loopbackUp() {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
  ok = ok && ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
  ::close(s);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: run_with_silent_resolver DIR PROGRAM [ARG...]\n");
    return 2;
  }
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
    fail("unshare");
    return kCannotIsolate;
  }
  // Mounts made here must not reach the machine's own mount namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    fail("make / private");
    return kCannotIsolate;
  }
  for (const char* name : {"resolv.conf", "nsswitch.conf"}) {
    const std::string from = std::string(argv[1]) + "/" + name;
    const std::string to = std::string("/etc/") + name;
    if (::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0) return fail(to.c_str());
  }
  if (!loopbackUp()) return fail("bring loopback up");
  // Not close-on-exec: PROGRAM holds the socket, so questions sent to it
  // are taken (no "port unreachable") and wait unanswered.
  const int dns = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (dns < 0 || ::bind(dns, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return fail("bind 127.0.0.1:53");
  }
  ::execv(argv[2], argv + 2);
  return fail("exec");
}
