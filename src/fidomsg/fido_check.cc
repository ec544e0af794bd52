/*
 * Checks one message directory in a single pass over its sorted listing and gathers the findings
 * in an AreaCheck. Message names are tested for a usable number and a full header. Names that pass
 * IsFidoTempName are reported, and deleted only when repair is set and they are old enough. A
 * missing or unreadable directory ends the check early with a status.
 */
#include "fidomsg/fido_check.h"

#include <algorithm>

#include "fidomsg/fido_message_base.h"
#include "fidomsg/fido_records.h"
#include "support/file_access.h"
#include "support/path_tests.h"
#include "support/text_util.h"

namespace vantrel {

bool IsFidoTempName(const std::string& name) {
  if (name.size() != 8) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  });
}

AreaCheck CheckFidoArea(const std::string& dirPath, bool repair, const ProgressSink& progress) {
  AreaCheck result;
  FidoMessageBase area;
  area.SetAreaPath(dirPath);
  if (!area.AreaExists()) {
    result.status = kFidoNoAreaDir;
    result.problems.push_back("the area directory does not exist");
    return result;
  }
  std::string dir = dirPath.substr(0, kFidoAreaDirLimit);
  AddBackslash(dir);
  std::vector<DirEntry> entries;
  // An empty directory may end the search with kDosNoMoreFiles, which counts as a successful
  // listing without entries.
  const uint16_t rc = CurrentPlatform().FindFiles(dir + "*", kAttrReadOnly | kAttrArchive, &entries, false);
  if (rc != kDosOk && rc != kDosNoMoreFiles) {
    result.status = rc;
    result.problems.push_back("the area directory cannot be read (error " + std::to_string(rc) + ")");
    return result;
  }
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  for (size_t k = 0; k < entries.size(); ++k) {
    // With 600 entries, progress hears 256, 512 and 600.
    if (progress && (k % 256 == 255 || k + 1 == entries.size())) progress(k + 1, entries.size());
    const DirEntry& e = entries[k];
    // The size test keeps the subtraction from wrapping below zero and leaves out a bare ".msg".
    const bool msgName = e.name.size() > 4 && UpperCase(e.name.substr(e.name.size() - 4)) == ".MSG";
    if (msgName) {
      if (!FidoNumberOfName(e.name)) {
        result.problems.push_back(e.name + ": a name the area cannot number (1 to 31999, then .msg)");
      } else if (e.size < kFidoHeaderSize) {
        // A reader cannot read this message whole.
        result.damagedMessages.push_back(*FidoNumberOfName(e.name));
        result.problems.push_back(e.name + ": " + std::to_string(e.size) + " bytes, shorter than its " +
                                  std::to_string(kFidoHeaderSize) + "-byte header");
      }
      continue;
    }
    if (!IsFidoTempName(e.name)) continue;
    // A file 59 seconds old is reported but kept, since its save may still be running; at 60 it
    // may go.
    const bool stale = e.ageSeconds >= kFidoStaleTempSeconds;
    result.problems.push_back(e.name + ": a temporary file left by a writer (" + std::to_string(e.ageSeconds) +
                              " s old)");
    if (!repair || !stale) continue;
    const uint16_t erased = EraseFile(dir + e.name);
    if (erased != kDosOk) {
      // The loop goes on after a failed deletion, so status ends up holding the last such error.
      result.status = erased;
      result.problems.push_back(e.name + ": cannot be deleted (error " + std::to_string(erased) + ")");
      continue;
    }
    result.repairs.push_back("deleted the temporary file " + e.name);
  }
  return result;
}

}  // namespace vantrel
