/*
 * Opens, creates and discards the files of a pack and reports its progress in messages.
 */
#include "msgbase/pack_files.h"

#include "support/file_build.h"

namespace vantrel {

uint16_t PackFile::Open(const std::string& path, bool dryRun) {
  name = path;
  var.name = name;
  return CurrentPlatform().OpenFile(name, dryRun ? kOpenReadDenyNone : kOpenReadWriteDenyNone,
                                    &var.handle);
}

uint16_t PackFile::Create(const std::string& path) {
  name = path;
  var.name = name;
  const uint16_t rc = CreateFreshFile(name, &var.handle);
  // Set only after a successful create, because Discard deletes the file when it is set.
  if (rc == kDosOk) built = true;
  return rc;
}

void PackFile::Discard() {
  if (var.IsOpen()) CloseFile(var);
  if (built) CurrentPlatform().DeleteFile(name);
}

void PackSteps::Begin(uint64_t total, uint64_t perMessage) {
  done_ = 0;
  total_ = total;
  perMessage_ = perMessage;
}

void PackSteps::Step() {
  ++done_;
  // A stage that passes each message more than once is told in messages.
  if (sink_ && (done_ % 256 == 0 || done_ == total_)) {
    // With total 600 and perMessage 2, step 256 tells 128 of 300; perMessage must not be 0.
    sink_(done_ / perMessage_, total_ / perMessage_);
  }
}

}  // namespace vantrel
