// Runs other programs from a test: the program under test or a peer from
// the system, with arguments, standard input, a working directory and extra
// environment, its standard output and error captured and a time limit
// after which it is killed. Also starts a server program in the background
// and stops it again.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

struct ProcessResult {
  int exitCode = -1;  // -1 when the program did not end by itself
  bool timedOut = false;
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::string workDir;                // "" = the test's own
  std::vector<std::string> extraEnv;  // NAME=VALUE
  std::string input;                  // standard input
  int timeoutSeconds = 60;
};

// The full path of `name` in PATH or in the system's sbin directories
// (servers live there and a test's PATH often lacks them); "" if missing.
inline std::string FindProgram(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/local/sbin:/usr/sbin:/sbin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    if (!dir.empty()) {
      const std::string candidate = dir + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return "";
}

// The directory of the project's built programs, set by CTest.
inline std::string BuiltProgram(const std::string& name) {
  const char* dir = std::getenv("VANTREL_BIN_DIR");
  return dir ? std::string(dir) + "/" + name : name;
}

namespace process_detail {

// In the child: applies the options and runs argv; never returns.
[[noreturn]] inline void ExecChild(const std::vector<std::string>& argv,
                                   const ProcessOptions& options) {
  if (!options.workDir.empty() && ::chdir(options.workDir.c_str()) != 0) _exit(126);
  for (const std::string& entry : options.extraEnv) {
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) {
      ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  _exit(127);
}

}  // namespace process_detail

inline ProcessResult RunProcess(const std::vector<std::string>& argv,
                                const ProcessOptions& options = {}) {
  ProcessResult result;
  int inPipe[2], outPipe[2], errPipe[2];
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 ||
      ::pipe2(errPipe, O_CLOEXEC) != 0) {
    result.err = "pipe failed";
    return result;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(inPipe[0], 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    process_detail::ExecChild(argv, options);
  }
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (pid < 0) {
    ::close(inPipe[1]);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    result.err = "fork failed";
    return result;
  }
  ::signal(SIGPIPE, SIG_IGN);
  ::fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
  size_t written = 0;
  int inFd = inPipe[1];
  if (options.input.empty()) {
    ::close(inFd);
    inFd = -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  int outFd = outPipe[0], errFd = errPipe[0];
  while (outFd >= 0 || errFd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3];
    nfds_t n = 0;
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    if (::poll(fds, n, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        const ssize_t w = ::write(inFd, options.input.data() + written, options.input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 && errno != EAGAIN) written = options.input.size();
        if (written == options.input.size()) {
          ::close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buf[65536];
      const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
      std::string& sink = fds[i].fd == outFd ? result.out : result.err;
      if (r > 0) {
        sink.append(buf, static_cast<size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        (fds[i].fd == outFd ? outFd : errFd) = -1;
      }
    }
  }
  if (inFd >= 0) ::close(inFd);
  if (outFd >= 0) ::close(outFd);
  if (errFd >= 0) ::close(errFd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

// Runs the built program `name` with args in `workDir`, `input` as its
// standard input and `extraEnv` added to its environment.
inline ProcessResult RunBuilt(const std::string& name, const std::vector<std::string>& args,
                              const std::string& workDir, const std::string& input = "",
                              const std::vector<std::string>& extraEnv = {}) {
  std::vector<std::string> argv = {BuiltProgram(name)};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  options.workDir = workDir;
  options.input = input;
  options.extraEnv = extraEnv;
  return RunProcess(argv, options);
}

// Runs argv with `dir` read-only to it: a read-only bind mount in a mount
// namespace of its own (through unshare(1), as the mapped root of a user
// namespace), so that every write below dir meets "read-only file system"
// whoever runs the test. nullopt when the system grants no such namespace.
inline std::optional<ProcessResult> RunWithReadOnlyDir(const std::string& dir,
                                                       const std::vector<std::string>& argv,
                                                       const ProcessOptions& options = {}) {
  constexpr int kNoMount = 125;
  std::vector<std::string> wrapped = {
      "unshare", "--mount", "--map-root-user", "--propagation", "private", "/bin/sh", "-c",
      "d=$1; shift; mount --bind \"$d\" \"$d\" 2>/dev/null && "
      "mount -o remount,bind,ro \"$d\" 2>/dev/null || exit 125; exec \"$@\"",
      "sh", dir};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  ProcessResult result = RunProcess(wrapped, options);
  if (result.exitCode == kNoMount || result.err.rfind("unshare:", 0) == 0) return std::nullopt;
  return result;
}

// Whether text (a program's output, a file) holds part.
inline bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A program running in the background, its standard output and error going
// to `logPath`; stopped (SIGTERM, then SIGKILL) when the object goes away.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::vector<std::string>& argv, const std::string& logPath,
                    const ProcessOptions& options = {}) {
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
      if (log >= 0) {
        ::dup2(log, 1);
        ::dup2(log, 2);
      }
      process_detail::ExecChild(argv, options);
    }
    if (log >= 0) ::close(log);
  }
  ~BackgroundProcess() { Stop(); }
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // True while the program has not ended.
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {
      if (!Running()) return;
      ::usleep(20000);
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace vantrel::testing
