// A private network for a test that runs a server (a network namespace with
// only the loopback interface, up), and a small NNTP client that fetches
// articles from a server inside it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::testing {

namespace nntp_detail {

inline bool WriteWholeFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

}  // namespace nntp_detail

// Moves the calling process (and every program it starts from now on) into
// a network namespace of its own whose only interface is loopback, brought
// up. A server started afterwards listens on no real network. As root a
// network namespace is enough; otherwise a user namespace comes with it.
// Returns "" on success, else why it failed.
inline std::string EnterPrivateLoopbackNetwork() {
  if (::unshare(CLONE_NEWNET) != 0) {
    const int firstError = errno;
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      return std::string("unshare: ") + std::strerror(firstError) + ", with a user namespace: " +
             std::strerror(errno);
    }
    nntp_detail::WriteWholeFile("/proc/self/setgroups", "deny");
    if (!nntp_detail::WriteWholeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !nntp_detail::WriteWholeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "cannot map the user into the new user namespace";
    }
  }
  const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return std::string("socket: ") + std::strerror(errno);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  std::string why;
  if (::ioctl(sock, SIOCGIFFLAGS, &request) != 0) {
    why = std::string("SIOCGIFFLAGS lo: ") + std::strerror(errno);
  } else {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    if (::ioctl(sock, SIOCSIFFLAGS, &request) != 0) {
      why = std::string("SIOCSIFFLAGS lo: ") + std::strerror(errno);
    }
  }
  ::close(sock);
  return why;
}

// One article as an NNTP server sent it: the header lines by name (the
// first of each name) and the body lines, dot-stuffing undone.
struct NntpArticle {
  std::map<std::string, std::string> headers;
  std::vector<std::string> body;
};

class NntpClient {
 public:
  NntpClient() = default;
  ~NntpClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  NntpClient(const NntpClient&) = delete;
  NntpClient& operator=(const NntpClient&) = delete;

  // Connects to 127.0.0.1:port, trying again while the server is still
  // starting, up to `patience`. Returns the greeting line, "" on failure.
  std::string Connect(uint16_t port, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    do {
      fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(port);
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        timeval timeout{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        return ReadLine();
      }
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return "";
  }

  // Sends one command and returns the status line of the answer.
  std::string Command(const std::string& line) {
    const std::string wire = line + "\r\n";
    if (::send(fd_, wire.data(), wire.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(wire.size())) {
      return "";
    }
    return ReadLine();
  }

  // The lines of a multi-line answer up to the terminating ".".
  std::vector<std::string> ReadBlock() {
    std::vector<std::string> lines;
    for (;;) {
      std::string line = ReadLine();
      if (!ok_ || line == ".") break;
      if (line.size() >= 2 && line[0] == '.' && line[1] == '.') line.erase(0, 1);
      lines.push_back(line);
    }
    return lines;
  }

  // ARTICLE n; false when the server does not give it (status not 220).
  bool Article(long number, NntpArticle& article) {
    const std::string status = Command("ARTICLE " + std::to_string(number));
    if (status.rfind("220", 0) != 0) return false;
    const std::vector<std::string> lines = ReadBlock();
    size_t i = 0;
    for (; i < lines.size() && !lines[i].empty(); ++i) {
      const size_t colon = lines[i].find(": ");
      if (colon == std::string::npos) continue;
      article.headers.emplace(lines[i].substr(0, colon), lines[i].substr(colon + 2));
    }
    if (i < lines.size()) article.body.assign(lines.begin() + static_cast<long>(i) + 1, lines.end());
    return true;
  }

 private:
  // One line without its CR LF; "" and ok_ false when the connection ends.
  std::string ReadLine() {
    std::string line;
    for (;;) {
      const size_t end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return line;
      }
      char chunk[8192];
      const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) {
        ok_ = false;
        return "";
      }
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  int fd_ = -1;
  bool ok_ = true;
  std::string buffer_;
};

}  // namespace vantrel::testing
