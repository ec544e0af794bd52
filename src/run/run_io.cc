#include "run/run_io.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <utility>

#include "support/file_access.h"
#include "support/path_tests.h"

namespace vantrel::run {

namespace {

constexpr size_t kMaxLine = 255;
constexpr uint32_t kReadChunk = 256;
constexpr int kTempAttempts = 20;  // names tried for a temporary file

}  // namespace

void RunIo::Fail(uint16_t code, const std::string& action, const std::string& path,
                 const std::string& cause) {
  if (pending_ != 0 || code == 0) return;
  pending_ = code;
  action_ = action;
  path_ = path;
  cause_ = cause;
}

void RunIo::Finish(Check check) {
  if (check == Check::kGuarded && pending_ != 0)
    throw RunHalt{pending_, action_ + path_, action_, path_, cause_};
}

bool InputExists(RunIo& io, const std::string& path) {
  // Like every existence test, this one works the same while an error is
  // pending; only its own failure ends the run (with the first failure).
  bool exists = false;
  if (const uint16_t rc = LookUpPath(path, &exists)) {
    io.Fail(rc, "looking for ", path);
    io.Finish(Check::kGuarded);
  }
  return exists;
}

void RunIo::Report(const std::string& line) { platform_.StderrWrite("vantrel: " + line + "\n"); }

void RunIo::Write(const std::string& text, Check check) {
  if (!HasPending()) platform_.ConsoleWrite(text);
  Finish(check);
}

void RunIo::EndLine(Check check) {
  if (!HasPending()) platform_.ConsoleEndLine();
  Finish(check);
}

void RunIo::Banner(const std::vector<std::string>& ansiLines, const std::string& plainLine,
                   Check check) {
  if (!HasPending()) platform_.StdoutBanner(ansiLines, plainLine);
  Finish(check);
}

// ---- Files of the run.

RunFile::RunFile(RunIo& io, std::string name) : io_(io), name_(std::move(name)) {}

RunFile::~RunFile() { Abandon(); }

void RunFile::Abandon() {
  Platform& p = io_.platform();
  if (handle_ != kNoHandle) {
    p.CloseFile(handle_);
    handle_ = kNoHandle;
  }
  if (!tempName_.empty()) {
    p.DeleteFile(tempName_);
    tempName_.clear();
  }
}

void RunFile::Reset() {
  Abandon();
  sealed_ = false;
  position_ = 0;
  restOfLinePending_ = false;
}

void RunFile::Open(Check check) {
  if (!io_.HasPending()) {
    Reset();
    Fail(io_.platform().OpenFile(name_, 0x40, &handle_), "opening ");
  }
  io_.Finish(check);
}

uint16_t RunFile::CreateBeside() {
  std::random_device random;
  uint16_t rc = kDosFileExists;
  for (int attempt = 0; attempt < kTempAttempts && rc == kDosFileExists; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
    tempName_ = placeName_ + suffix;
    rc = io_.platform().CreateNewFile(tempName_, &handle_);
  }
  if (rc != 0) tempName_.clear();
  return rc;
}

void RunFile::Create(Check check, Placement placement) {
  if (!io_.HasPending()) {
    Reset();
    placement_ = placement;
    placeName_ = name_;
    uint16_t rc = kDosOk;
    if (placement == Placement::kReplace) {
      // A file that is a symbolic link (a display file pointed into a
      // shared menu folder) is replaced where the link points, so that the
      // link stays and shows the new file.
      std::string target;
      rc = io_.platform().LinkTarget(name_, &target);
      if (rc == kDosOk && !target.empty()) placeName_ = target;
    }
    if (rc == kDosOk) rc = CreateBeside();
    if (RefusesWriting(rc)) {
      // No file can be made beside it: the file itself is written.
      Platform& p = io_.platform();
      rc = placement == Placement::kReplace ? p.CreateFile(placeName_, &handle_)
                                            : p.CreateNewFile(placeName_, &handle_);
    }
    Fail(rc, "creating ");
  }
  io_.Finish(check);
}

void RunFile::Seal(Check check) {
  if (!io_.HasPending()) {
    FileHandle handle = handle_;
    handle_ = kNoHandle;
    Fail(handle == kNoHandle ? uint16_t{kDosInvalidHandle} : io_.platform().CloseFile(handle),
         "closing ");
    sealed_ = !io_.HasPending();
  }
  io_.Finish(check);
}

const char* RunFile::PlacingText() const {
  return placement_ == Placement::kReplace ? "replacing " : "creating ";
}

uint16_t RunFile::PutInPlace() {
  Platform& p = io_.platform();
  uint16_t rc = placement_ == Placement::kReplace ? p.ReplaceFile(tempName_, placeName_)
                                                  : p.RenameFile(tempName_, placeName_);
  if (rc == 0) tempName_.clear();
  return rc;
}

void RunFile::Close(Check check) {
  if (!io_.HasPending()) {
    FileHandle handle = handle_;
    handle_ = kNoHandle;
    if (sealed_) {
      sealed_ = false;
      if (!tempName_.empty()) Fail(PutInPlace(), PlacingText());
    } else if (handle == kNoHandle) {
      Fail(kDosInvalidHandle, "closing ");
    } else if (uint16_t rc = io_.platform().CloseFile(handle)) {
      Fail(rc, "closing ");
    } else if (!tempName_.empty()) {
      Fail(PutInPlace(), PlacingText());
    }
    Abandon();  // a temporary file not put in place goes
  }
  io_.Finish(check);
}

bool RunFile::Ready(const char* what) {
  if (handle_ != kNoHandle) return true;
  Fail(kDosInvalidHandle, what);
  return false;
}

void RunFile::WriteBytes(const void* bytes, uint32_t count, Check check) {
  if (!io_.HasPending() && Ready("writing ")) {
    uint32_t written = 0;
    uint16_t rc = io_.platform().WriteAt(handle_, position_, bytes, count, &written);
    position_ += written;
    if (rc == 0 && written < count) rc = kDosShortWrite;
    Fail(rc, "writing ");
  }
  io_.Finish(check);
}

void RecordFile::Read(uint8_t* record, Check check) {
  if (!io_.HasPending() && Ready("reading ")) {
    uint32_t got = 0;
    uint16_t rc = io_.platform().ReadAt(handle_, position_, record, recordSize_, &got);
    position_ += got;
    if (rc == 0 && got < recordSize_) rc = kDosReadPastEnd;
    Fail(rc, "reading ");
  }
  io_.Finish(check);
}

void TextFile::WriteLine(const std::string& line, Check check) {
  const std::string bytes = line + "\r\n";
  WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), check);
}

std::string TextFile::ReadLine(Check check) {
  std::string line;
  if (!io_.HasPending() && Ready("reading ")) {
    // The rest of a line cut at 255 characters is passed over only when
    // the next line is asked for, so reading the first line of a file
    // never walks through the whole of an endless one.
    if (restOfLinePending_) ScanLine(nullptr);
    if (!io_.HasPending()) ScanLine(&line);
  }
  io_.Finish(check);
  return line;
}

void TextFile::ScanLine(std::string* line) {
  restOfLinePending_ = false;
  char chunk[kReadChunk];
  for (;;) {
    // File positions are 32 bits; the end of what they reach ends the line.
    const uint32_t room = UINT32_MAX - position_;
    if (room == 0) return;
    uint32_t got = 0;
    uint16_t rc = io_.platform().ReadAt(handle_, position_, chunk,
                                        room < kReadChunk ? room : kReadChunk, &got);
    if (rc != 0) {
      Fail(rc, "reading ");
      return;
    }
    if (got == 0) return;  // end of file ends the line
    for (uint32_t i = 0; i < got; ++i) {
      char c = chunk[i];
      if (c == '\r' || c == '\n') {
        ++i;
        // CR LF is one line end; a lone CR or LF is one as well.
        if (c == '\r') {
          if (i < got) {
            if (chunk[i] == '\n') ++i;
          } else {
            char next = 0;
            uint32_t more = 0;
            if (position_ + i < UINT32_MAX &&
                io_.platform().ReadAt(handle_, position_ + i, &next, 1, &more) == 0 &&
                more == 1 && next == '\n')
              ++i;
          }
        }
        position_ += i;
        return;
      }
      if (line != nullptr) {
        if (line->size() == kMaxLine) {
          restOfLinePending_ = true;
          position_ += i;
          return;
        }
        *line += c;
      }
    }
    position_ += got;
  }
}

}  // namespace vantrel::run
