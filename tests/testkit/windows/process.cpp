// testkit::Process on Windows: CreateProcessW with the arguments quoted the
// way the C runtime splits them, anonymous pipes read without blocking
// (PeekNamedPipe), TerminateProcess for every "signal".
#include "testkit/process.hpp"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/windows/wide.hpp"

namespace parlora::testkit {

namespace {

using platform::windows::narrow;
using platform::windows::widen;

// Owns one handle (or none) and closes it on destruction.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.h_, nullptr));
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset(HANDLE h = nullptr) {
    if (h_ != nullptr) ::CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

std::string lastError(const std::string& what) {
  return what + ": Windows error " + std::to_string(::GetLastError());
}

// One argument as the C runtime's command-line splitting gives it back:
// quoted when it holds a space, a tab or a quote (or is empty); a run of
// backslashes is doubled before a quote, including the closing one.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// Environment names are compared without regard to case on Windows.
bool sameName(std::string_view a, std::string_view b) {
  const auto nameOf = [](std::string_view v) { return v.substr(0, v.find('=', 1)); };
  a = nameOf(a);
  b = nameOf(b);
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::towupper(static_cast<unsigned char>(x)) == std::towupper(static_cast<unsigned char>(y));
  });
}

std::vector<std::string> parentEnvironment() {
  std::vector<std::string> env;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return env;
  for (const wchar_t* p = block; *p != L'\0'; p += std::wcslen(p) + 1) env.push_back(narrow(p));
  ::FreeEnvironmentStringsW(block);
  return env;
}

// The child's environment block (UTF-16, each "NAME=value" ended by a NUL,
// the block by another). A program on Windows needs SystemRoot (Winsock
// finds its providers through it), so an "empty" environment keeps it.
std::wstring environmentFor(const ProcessOptions& options) {
  std::vector<std::string> env;
  for (std::string& variable : parentEnvironment()) {
    const bool keep = options.envFrom == EnvFrom::parent || sameName(variable, "SystemRoot=");
    const bool replaced =
        std::ranges::any_of(options.env, [&](const std::string& given) { return sameName(given, variable); });
    if (keep && !replaced) env.push_back(std::move(variable));
  }
  env.insert(env.end(), options.env.begin(), options.env.end());
  std::wstring block;
  for (const std::string& variable : env) {
    block += widen(variable);
    block += L'\0';
  }
  block += L'\0';
  if (block.size() == 1) block += L'\0';
  return block;
}

// An inheritable handle for the child; nullptr on failure.
Handle inheritable(HANDLE h) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return Handle();
  }
  return Handle(copy);
}

// A pipe from the child: the write end (inheritable) becomes one of its
// standard streams, the read end stays here.
struct Pipe {
  Handle read;
  Handle write;
};

Pipe makePipe() {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr;
  HANDLE w = nullptr;
  if (!::CreatePipe(&r, &w, &sa, 1 << 16)) throw std::runtime_error(lastError("CreatePipe"));
  ::SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
  return {Handle(r), Handle(w)};
}

// Handles made inheritable for one child would reach every other child
// started meanwhile: one start at a time.
std::mutex startMutex;

// Reads everything `pipe` holds now into `sink`; closes it at the end of
// the stream. True when it read something or the stream ended.
bool drain(Handle& pipe, std::string& sink) {
  bool any = false;
  while (pipe) {
    DWORD available = 0;
    if (!::PeekNamedPipe(pipe.get(), nullptr, 0, nullptr, &available, nullptr)) {
      pipe.reset();  // the end (ERROR_BROKEN_PIPE) or a broken pipe
      return true;
    }
    if (available == 0) return any;
    char buf[65536];
    DWORD got = 0;
    if (!::ReadFile(pipe.get(), buf, std::min<DWORD>(available, sizeof buf), &got, nullptr)) {
      pipe.reset();
      return true;
    }
    sink.append(buf, got);
    any = true;
  }
  return any;
}

}  // namespace

struct Process::Child {
  Handle process;
  Handle out;
  Handle err;
  int killedWith = 0;  // the "signal" given to TerminateProcess
};

Process::Process(const std::vector<std::string>& argv, ProcessOptions options)
    : child_(std::make_unique<Child>()), stopSignal_(options.stopSignal) {
  if (argv.empty()) throw std::invalid_argument("process: no program given");
  std::wstring line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line += L' ';
    appendQuoted(line, widen(arg));
  }
  std::wstring env = environmentFor(options);

  std::lock_guard lock(startMutex);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  Handle in(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
  if (!in) throw std::runtime_error(lastError("NUL"));
  Pipe out;
  Pipe err;
  Handle outFile;
  HANDLE childOut = nullptr;
  if (options.stdoutFile.empty()) {
    out = makePipe();
    childOut = out.write.get();
  } else {
    outFile = Handle(::CreateFileW(widen(options.stdoutFile).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!outFile) throw std::runtime_error(lastError("cannot open " + options.stdoutFile));
    childOut = outFile.get();
  }
  Handle parentErr;
  HANDLE childErr = childOut;
  switch (options.stderrTo) {
    case StderrTo::captured:
      err = makePipe();
      childErr = err.write.get();
      break;
    case StderrTo::withStdout:
      break;
    case StderrTo::parent:
      parentErr = inheritable(::GetStdHandle(STD_ERROR_HANDLE));
      childErr = parentErr.get();
      break;
  }

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in.get();
  si.hStdOutput = childOut;
  si.hStdError = childErr;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, env.data(),
                        nullptr, &si, &pi)) {
    throw std::runtime_error(lastError("cannot start " + argv[0]));
  }
  ::CloseHandle(pi.hThread);
  child_->process = Handle(pi.hProcess);
  // The write ends close here: once the child is gone, the pipes end.
  child_->out = std::move(out.read);
  child_->err = std::move(err.read);
}

Process::~Process() {
  if (child_->process && !exited_) stop(stopSignal_);
}

void Process::collect(std::chrono::milliseconds timeout) {
  // Anonymous pipes cannot be waited on: look at them every millisecond.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const bool gotOut = drain(child_->out, out_);
    const bool gotErr = drain(child_->err, err_);
    if (gotOut || gotErr) return;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    if (!child_->out && !child_->err) {
      // Nothing to read: wait for the end of the child instead.
      if (child_->process) {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        ::WaitForSingleObject(child_->process.get(), static_cast<DWORD>(ms));
      } else {
        std::this_thread::sleep_for(left);
      }
      return;
    }
    if (child_->process && ::WaitForSingleObject(child_->process.get(), 1) == WAIT_OBJECT_0) return;
  }
}

bool Process::reap() {
  if (exited_) return true;
  if (!child_->process) return true;  // given up on: nothing left to wait for
  if (::WaitForSingleObject(child_->process.get(), 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  ::GetExitCodeProcess(child_->process.get(), &code);
  exited_ = true;
  status_ = static_cast<int>(code);
  if (child_->killedWith != 0 && status_ == 128 + child_->killedWith) signal_ = child_->killedWith;
  // Everything the child wrote is in the pipes now; a grandchild that holds
  // them open is not waited for.
  collect(std::chrono::milliseconds(0));
  return true;
}

void Process::signal(int sig) const {
  if (!child_->process || exited_) return;
  if (::TerminateProcess(child_->process.get(), static_cast<UINT>(128 + sig))) child_->killedWith = sig;
}

bool Process::outputOpen() const {
  return static_cast<bool>(child_->out);
}

void Process::giveUp() {
  child_->process.reset();
}

}  // namespace parlora::testkit
