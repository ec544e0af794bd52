#include "support/host_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "support/platform.h"
#include "support/posix_platform.h"

namespace vantrel {
namespace {

// Whether the path names an entry: 0 with *exists set, or the error of a
// look-up that cannot tell (a folder that may not be searched, an I/O
// error). Only a missing entry or directory is "does not exist".
uint16_t Exists(const std::string& path, bool* exists) {
  struct stat st;
  *exists = ::lstat(path.c_str(), &st) == 0;
  if (*exists || errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) return kDosOk;
  return DosErrorFromErrno(errno);
}

// Only ASCII letters have a case: names are CP437 bytes, whatever character
// set the process's locale names.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool EqualNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// A drive has nothing above its root directory: a ".." that would climb
// out of it is dropped, as a DOS program sees "X:\.." as the root itself.
std::string KeepBelowDriveRoot(const std::string& rest) {
  std::string out;
  int depth = 0;
  size_t pos = 0;
  while (true) {
    size_t slash = rest.find('/', pos);
    size_t end = slash == std::string::npos ? rest.size() : slash;
    std::string part = rest.substr(pos, end - pos);
    bool keep = true;
    if (part == "..") {
      keep = depth > 0;
      if (keep) --depth;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    if (keep) {
      out += part;
      if (slash != std::string::npos) out += '/';
    }
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return out;
}

// The entry of `dir` that equals `name` without regard to case, if any. A
// folder that cannot be read to its end is an error, not "no such name":
// the name may stand there in another spelling.
uint16_t FindNoCase(const std::string& dir, const std::string& name,
                    std::optional<std::string>* found) {
  found->reset();
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
  if (!d) return errno == ENOENT || errno == ENOTDIR ? kDosOk : DosErrorFromErrno(errno);
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(d.get());
    if (e == nullptr) return errno == 0 ? kDosOk : DosErrorFromErrno(errno);
    if (EqualNoCase(name, e->d_name)) {
      *found = std::string(e->d_name);
      return kDosOk;
    }
  }
}

}  // namespace

uint16_t TranslateHostPath(const std::string& dosPath, const EnvLookup& env, std::string* host,
                           bool foldLast) {
  std::string path = dosPath;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) {
    char letter = static_cast<char>(AsciiLower(path[0]) - 32);
    std::optional<std::string> root = env(std::string("VANTREL_DRIVE_") + letter);
    if (!root || root->empty()) return kDosPathNotFound;
    std::string rest = KeepBelowDriveRoot(path.substr(2));
    std::string base = *root;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (rest.empty()) {
      path = base;
    } else {
      if (rest.front() == '/') rest.erase(0, 1);
      path = base == "/" ? "/" + rest : base + "/" + rest;
    }
  }
  bool exists = false;
  if (!path.empty()) {
    if (uint16_t rc = Exists(path, &exists)) return rc;
  }
  if (path.empty() || exists) {
    *host = path;
    return kDosOk;
  }
  // Most often only the last component is new or spelt in another case:
  // when the directory exists as given, only that name is looked up.
  size_t lastSlash = path.find_last_of('/');
  if (lastSlash != std::string::npos && lastSlash > 0 && lastSlash + 1 < path.size()) {
    std::string parent = path.substr(0, lastSlash);
    bool parentExists = false;
    if (uint16_t rc = Exists(parent, &parentExists)) return rc;
    if (parentExists) {
      std::string last = path.substr(lastSlash + 1);
      std::optional<std::string> found;
      if (foldLast && last != "." && last != "..") {
        if (uint16_t rc = FindNoCase(parent, last, &found)) return rc;
      }
      *host = parent + "/" + (found ? *found : last);
      return kDosOk;
    }
  }

  // Walk the components, repairing the case of each one that exists in
  // another spelling. Once a component matches nothing the rest is kept.
  std::string out;
  size_t pos = 0;
  if (path.front() == '/') {
    out = "/";
    pos = 1;
  }
  bool resolving = true;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    size_t end = slash == std::string::npos ? path.size() : slash;
    std::string part = path.substr(pos, end - pos);
    if (!part.empty()) {
      std::string candidate = out + part;
      bool isLast = end == path.size();
      bool candidateExists = false;
      if (resolving && (foldLast || !isLast) && part != "." && part != "..") {
        if (uint16_t rc = Exists(candidate, &candidateExists)) return rc;
      }
      if (resolving && (foldLast || !isLast) && part != "." && part != ".." && !candidateExists) {
        std::string dir = out.empty() ? "." : out;
        std::optional<std::string> found;
        if (uint16_t rc = FindNoCase(dir, part, &found)) return rc;
        if (found) {
          candidate = out + *found;
        } else {
          resolving = false;
        }
      }
      out = candidate;
    }
    if (slash == std::string::npos) break;
    if (!out.empty() && out.back() != '/') out += '/';
    pos = slash + 1;
  }
  *host = out;
  return kDosOk;
}

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*") return true;  // DOS: every name, with or without a dot
  // Iterative matcher with one backtrack point for the last '*'.
  size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  auto lower = AsciiLower;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace vantrel
