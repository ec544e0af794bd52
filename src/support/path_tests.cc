/*
 * Both existence tests ask the platform for the first match only and differ in how they report a
 * failed search; the normaliser is plain string work.
 */
#include "support/path_tests.h"

#include <vector>

#include "support/platform.h"

namespace vantrel {

bool PathExists(const std::string& path) {
  std::vector<DirEntry> found;
  return CurrentPlatform().FindFiles(path, 0x3F, &found, true) == kDosOk && !found.empty();
}

uint16_t LookUpPath(const std::string& path, bool* exists) {
  std::vector<DirEntry> found;
  const uint16_t rc = CurrentPlatform().FindFiles(path, 0x3F, &found, true);
  *exists = rc == kDosOk && !found.empty();
  if (rc == kDosOk || rc == kDosFileNotFound || rc == kDosPathNotFound || rc == kDosNoMoreFiles)
    return kDosOk;
  return rc;
}

std::string SetTrailingBackslash(const std::string& path, bool wanted) {
  std::string s = path;
  if (wanted) {
    while (s.size() >= 2 && s[s.size() - 1] == '\\' && s[s.size() - 2] == '\\') s.resize(s.size() - 2);
    // The loop above drops two at a time, so three end as one and two as none, which this line
    // then makes one.
    if (s.empty() || s.back() != '\\') s += '\\';
  } else {
    while (!s.empty() && s.back() == '\\') s.pop_back();
  }
  return s;
}

}  // namespace vantrel
