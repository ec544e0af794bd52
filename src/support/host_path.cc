#include "support/host_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "support/platform.h"

namespace vantrel {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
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

// The entry of `dir` that equals `name` without regard to case, if any.
std::optional<std::string> FindNoCase(const std::string& dir, const std::string& name) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
  if (!d) return std::nullopt;
  while (struct dirent* e = ::readdir(d.get())) {
    if (EqualNoCase(name, e->d_name)) return std::string(e->d_name);
  }
  return std::nullopt;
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
  if (path.empty() || Exists(path)) {
    *host = path;
    return kDosOk;
  }
  // Most often only the last component is new or spelt in another case:
  // when the directory exists as given, only that name is looked up.
  size_t lastSlash = path.find_last_of('/');
  if (lastSlash != std::string::npos && lastSlash > 0 && lastSlash + 1 < path.size()) {
    std::string parent = path.substr(0, lastSlash);
    if (Exists(parent)) {
      std::string last = path.substr(lastSlash + 1);
      std::optional<std::string> found;
      if (foldLast && last != "." && last != "..") found = FindNoCase(parent, last);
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
      if (resolving && (foldLast || !isLast) && part != "." && part != ".." && !Exists(candidate)) {
        std::string dir = out.empty() ? "." : out;
        if (std::optional<std::string> found = FindNoCase(dir, part)) {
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
