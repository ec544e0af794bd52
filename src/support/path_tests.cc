#include "support/path_tests.h"

#include <vector>

#include "support/platform.h"

namespace vantrel {

bool PathExists(const std::string& path) {
  std::vector<DirEntry> found;
  return CurrentPlatform().FindFiles(path, 0x3F, &found, true) == kDosOk && !found.empty();
}

std::string SetTrailingBackslash(const std::string& path, bool wanted) {
  std::string s = path;
  if (wanted) {
    while (s.size() >= 2 && s[s.size() - 1] == '\\' && s[s.size() - 2] == '\\') s.resize(s.size() - 2);
    if (s.empty() || s.back() != '\\') s += '\\';
  } else {
    while (!s.empty() && s.back() == '\\') s.pop_back();
  }
  return s;
}

}  // namespace vantrel
