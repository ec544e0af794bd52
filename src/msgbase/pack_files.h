// What the packs of the formats share: the files a pack opens and builds
// beside them, the counting of its stages for the progress sink, and running
// it again when another pack replaced the area's files while it waited for
// the lock.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "msgbase/area_pack.h"
#include "support/file_access.h"

namespace vantrel {

// An open file of the area, or one the pack builds beside the area's files.
struct PackFile {
  std::string name;
  FileVar var;
  bool built = false;  // made by the pack: deleted when the pack stops
  FileHandle h() const { return var.handle; }

  // Opens `path`: for reading only in a dry run, else for reading and
  // writing; sharing denied to none.
  uint16_t Open(const std::string& path, bool dryRun);
  // Creates `path` afresh (see CreateFreshFile) as a file the pack builds.
  uint16_t Create(const std::string& path);
  // Closes the file if it is open, and deletes it if the pack built it and
  // did not put it in place.
  void Discard();
};

// Counts the steps of a pack's stages and tells the sink every 256 steps
// and at the end of a stage.
class PackSteps {
 public:
  explicit PackSteps(const ProgressSink& sink) : sink_(sink) {}
  // A stage of `total` steps begins, `perMessage` of them for each message:
  // the sink is told in messages.
  void Begin(uint64_t total, uint64_t perMessage = 1);
  void Step();

 private:
  const ProgressSink& sink_;
  uint64_t done_ = 0, total_ = 0, perMessage_ = 1;
};

// Runs a `Packer(path, dryRun, progress)` until its Run() is not stopped by
// files another pack replaced first (Replaced()), three times at most. Out
// of memory is the result `noMemory`.
template <class Packer>
PackResult PackRetried(const std::string& path, bool dryRun, const ProgressSink& progress,
                       uint16_t noMemory) {
  try {
    for (int attempt = 1;; ++attempt) {
      Packer packer(path, dryRun, progress);
      PackResult result = packer.Run();
      if (!packer.Replaced() || attempt == 3) return result;
    }
  } catch (const std::bad_alloc&) {
    PackResult result;
    result.status = noMemory;
    return result;
  }
}

}  // namespace vantrel
