#include "e2e/lab.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/posix/fd.hpp"

namespace parlora::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Names the tests give the tool; all of them live on 127.0.0.1.
constexpr char kHostsFile[] = "127.0.0.1 localhost api.test files.api.test\n::1 localhost\n";

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/sbin:/usr/bin:/sbin:/bin");
  for (std::string d; std::getline(dirs, d, ':');) {
    if (!d.empty() && access((fs::path(d) / program).c_str(), X_OK) == 0) return true;
  }
  // nginx lives in /usr/sbin, which a user's PATH may lack.
  return access(("/usr/sbin/" + program).c_str(), X_OK) == 0;
}

std::string program(const std::string& name) {
  if (access(("/usr/sbin/" + name).c_str(), X_OK) == 0) return "/usr/sbin/" + name;
  return name;
}

// A port on 127.0.0.1 that was free a moment ago.
int freePort() {
  const posix::UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) throw std::runtime_error("socket failed");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    throw std::runtime_error("cannot bind a port on 127.0.0.1");
  }
  return ntohs(a.sin_port);
}

bool accepts(int port) {
  const posix::UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

void writeFile(const fs::path& p, const std::string& content) {
  std::ofstream f(p, std::ios::binary);
  f << content;
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string quoted(const fs::path& p) {
  return "'" + p.string() + "'";
}

// A server in this process's environment, its standard output and error
// appended to `log`; stopped with SIGTERM, which nginx's master passes on to
// its workers (SIGKILL would leave them running).
std::unique_ptr<testkit::Process> startServer(const std::vector<std::string>& argv, const std::string& log) {
  return std::make_unique<testkit::Process>(argv, testkit::ProcessOptions{.envFrom = testkit::EnvFrom::parent,
                                                                          .stdoutFile = log,
                                                                          .stderrTo = testkit::StderrTo::withStdout,
                                                                          .stopSignal = SIGTERM});
}

// Waits until `port` accepts connections; false when `server` ended first or
// it took too long.
bool waitUntilListening(testkit::Process& server, int port) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!server.running()) return false;
    if (accepts(port)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// One access log line: the fields of the "e2e" format in nginx.conf.
Access parseAccess(const std::string& line) {
  Access a;
  std::istringstream in(line);
  in >> a.port >> a.connection >> a.connectionRequests >> a.protocol >> std::quoted(a.authorization) >>
      std::quoted(a.via) >> a.gzipRatio >> a.method >> a.uri >> a.status;
  return a;
}

}  // namespace

bool canIsolate(std::string& why) {
  if (geteuid() != 0) {
    why = "needs root: tinyproxy and the tool run in a private mount namespace with their own /etc/hosts";
    return false;
  }
  if (!onPath("unshare") || std::system("unshare -m --propagation private true >/dev/null 2>&1") != 0) {
    why = "unshare -m does not work here: no private mount namespace for tinyproxy's /etc/hosts";
    return false;
  }
  return true;
}

std::unique_ptr<Lab> Lab::start(bool withProxy, std::string& skip) {
  for (const char* tool : {"openssl", "nginx"}) {
    if (!onPath(tool)) {
      skip = std::string(tool) + " is not installed (scripts/install-deps.sh installs it)";
      return nullptr;
    }
  }
  if (withProxy) {
    if (!onPath("tinyproxy")) {
      skip = "tinyproxy is not installed (scripts/install-deps.sh installs it)";
      return nullptr;
    }
    if (!canIsolate(skip)) return nullptr;
  }
  std::unique_ptr<Lab> lab(new Lab);
  // nginx's workers and tinyproxy run as nobody when started by root.
  fs::permissions(lab->dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  lab->makeCertificates();
  lab->startNginx();
  if (withProxy) lab->startTinyproxy();
  return lab;
}

Lab::~Lab() = default;

void Lab::makeCertificates() {
  const fs::path d = dir();
  writeFile(d / "server.ext",
            "subjectAltName=DNS:api.test,DNS:*.api.test,IP:127.0.0.1\n"
            "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  const std::string quiet = " >/dev/null 2>&1";
  for (const char* name : {"ca", "other-ca"}) {
    run("openssl req -x509" + ec + " -days 2 -subj /CN=parlora-e2e-" + name +
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -keyout " +
        quoted(d / (std::string(name) + ".key")) + " -out " + quoted(d / (std::string(name) + ".pem")) +
        quiet);
  }
  run("openssl req" + ec + " -subj /CN=api.test -keyout " + quoted(d / "server.key") + " -out " +
      quoted(d / "server.csr") + quiet);
  run("openssl x509 -req -days 2 -in " + quoted(d / "server.csr") + " -CA " + quoted(d / "ca.pem") +
      " -CAkey " + quoted(d / "ca.key") + " -CAcreateserial -extfile " + quoted(d / "server.ext") + " -out " +
      quoted(d / "server.pem") + quiet);
  for (const auto& [folder, pem] :
       {std::pair{"ca-dir", "ca.pem"}, std::pair{"other-ca-dir", "other-ca.pem"}}) {
    fs::create_directory(d / folder);
    fs::copy_file(d / pem, d / folder / "ca.pem");
    run("openssl rehash " + quoted(d / folder) + quiet);
  }
}

namespace {

// The service's paths answer from the root of either server; /ctl/ and
// /raw/ answer with the control-character bodies; on TLS, /down/ sends every
// request to the same host and path over plain http, where the prefix is
// dropped again. @DIR@, @TLS@ and @PLAIN@ are filled in.
constexpr char kNginxConf[] = R"(worker_processes 1;
pid @DIR@/nginx.pid;
error_log @DIR@/nginx-error.log warn;
events { worker_connections 64; }
http {
  client_body_temp_path @DIR@/tmp/body;
  proxy_temp_path @DIR@/tmp/proxy;
  fastcgi_temp_path @DIR@/tmp/fastcgi;
  uwsgi_temp_path @DIR@/tmp/uwsgi;
  scgi_temp_path @DIR@/tmp/scgi;
  log_format e2e '$server_port $connection $connection_requests $server_protocol '
                 '"$http_authorization" "$http_via" $gzip_ratio $request_method $request_uri $status';
  access_log @DIR@/access.log e2e;
  default_type application/json;
  gzip on;
  gzip_types application/json;
  gzip_min_length 1;
  server {
    listen 127.0.0.1:@TLS@ ssl http2;
    ssl_certificate @DIR@/server.pem;
    ssl_certificate_key @DIR@/server.key;
    include @DIR@/api.conf;
    location /down/ { return 301 http://$host:@PLAIN@$request_uri; }
  }
  server {
    listen 127.0.0.1:@PLAIN@;
    rewrite ^/down(/.*)$ $1;
    include @DIR@/api.conf;
  }
}
)";

constexpr char kApiConf[] = R"(location = /rest-api/profile {
  return 200 '{"success":true,"data":{"first_name":"Ann","companies":{"name":"Acme"}}}';
}
location = /rest-api/settings { return 200 '{"success":true,"data":{"language":"en"}}'; }
location /rest-api/ { return 200 '{"success":true,"data":[]}'; }
location /ctl/ { error_page 400 /bodies/ctl.json; return 400; }
location /raw/ { error_page 502 /bodies/raw.html; return 502; }
location /bodies/ { internal; root @DIR@; }
)";

std::string fill(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
      text.replace(at, name.size(), value);
    }
  }
  return text;
}

}  // namespace

void Lab::startNginx() {
  const fs::path d = dir();
  fs::create_directories(d / "bodies");
  fs::create_directories(d / "tmp");
  writeFile(d / "bodies" / "ctl.json", kControlJSON);
  writeFile(d / "bodies" / "raw.html", kControlHTML);
  writeFile(d / "api.conf", fill(kApiConf, {{"@DIR@", d.string()}}));
  for (int attempt = 0;; ++attempt) {
    tlsPort = freePort();
    plainPort = freePort();
    writeFile(d / "nginx.conf", fill(kNginxConf, {{"@DIR@", d.string()},
                                                  {"@TLS@", std::to_string(tlsPort)},
                                                  {"@PLAIN@", std::to_string(plainPort)}}));
    writeFile(d / "access.log", "");
    // -e: not even the log of start-up goes to the system's log folder.
    const std::vector<std::string> argv = {program("nginx"),
                                           "-p",
                                           d.string(),
                                           "-c",
                                           (d / "nginx.conf").string(),
                                           "-e",
                                           (d / "nginx-error.log").string(),
                                           "-g",
                                           "daemon off;"};
    nginx_ = startServer(argv, (d / "nginx.out").string());
    if (waitUntilListening(*nginx_, tlsPort) && waitUntilListening(*nginx_, plainPort)) return;
    nginx_.reset();
    if (attempt == 2) {
      throw std::runtime_error("nginx did not start: " + dir_.read("nginx.out") +
                               dir_.read("nginx-error.log"));
    }
  }
}

namespace {

constexpr char kTinyproxyConf[] = R"(Port @PORT@
Listen 127.0.0.1
Allow 127.0.0.1
Timeout 30
LogLevel Connect
User nobody
Group nogroup
MaxClients 16
BasicAuth @USER@ @PASSWORD@
)";

}  // namespace

void Lab::startTinyproxy() {
  const fs::path d = dir();
  writeFile(d / "hosts", kHostsFile);
  writeFile(d / "nsswitch.conf", "hosts: files\n");
  for (int attempt = 0;; ++attempt) {
    proxyPort = freePort();
    // With no ConnectPort line, CONNECT may go to any port.
    writeFile(d / "tinyproxy.conf", fill(kTinyproxyConf, {{"@PORT@", std::to_string(proxyPort)},
                                                          {"@USER@", kProxyUser},
                                                          {"@PASSWORD@", kProxyPassword}}));
    tinyproxy_ = startServer(isolated({"tinyproxy", "-d", "-c", (d / "tinyproxy.conf").string()}),
                             (d / "tinyproxy.log").string());
    if (waitUntilListening(*tinyproxy_, proxyPort)) return;
    tinyproxy_.reset();
    if (attempt == 2) throw std::runtime_error("tinyproxy did not start: " + proxyLog());
  }
}

std::string Lab::tlsURL(const std::string& path) const {
  return "https://api.test:" + std::to_string(tlsPort) + path;
}

std::string Lab::plainURL(const std::string& path) const {
  return "http://api.test:" + std::to_string(plainPort) + path;
}

std::string Lab::proxyURL(const std::string& password) const {
  std::string escaped;
  for (char c : password) escaped += c == 'e' ? std::string("%65") : std::string(1, c);
  return "http://" + std::string(kProxyUser) + ":" + escaped + "@127.0.0.1:" + std::to_string(proxyPort);
}

std::string Lab::caFile() const {
  return (dir() / "ca.pem").string();
}

std::string Lab::caDir() const {
  return (dir() / "ca-dir").string();
}

std::string Lab::otherCaDir() const {
  return (dir() / "other-ca-dir").string();
}

std::vector<std::string> Lab::resolve() const {
  return {"*:" + std::to_string(tlsPort) + ":127.0.0.1", "*:" + std::to_string(plainPort) + ":127.0.0.1"};
}

size_t Lab::logMark() const {
  const std::string text = dir_.read("access.log");
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::vector<Access> Lab::logSince(size_t mark, size_t atLeast) const {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  for (;;) {
    std::vector<Access> lines;
    std::istringstream in(dir_.read("access.log"));
    size_t n = 0;
    for (std::string line; std::getline(in, line); ++n) {
      if (n >= mark) lines.push_back(parseAccess(line));
    }
    if (lines.size() >= atLeast || std::chrono::steady_clock::now() > deadline) return lines;
    std::this_thread::sleep_for(10ms);
  }
}

std::string Lab::proxyLog() const {
  return dir_.read("tinyproxy.log");
}

std::vector<std::string> Lab::isolated(const std::vector<std::string>& argv) const {
  std::vector<std::string> out = {
      "unshare",
      "-m",
      "--propagation",
      "private",
      "sh",
      "-c",
      "mount --bind \"$0\" /etc/hosts && mount --bind \"$1\" /etc/nsswitch.conf && shift && exec \"$@\"",
      (dir() / "hosts").string(),
      (dir() / "nsswitch.conf").string()};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

}  // namespace parlora::e2e
