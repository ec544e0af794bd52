// The run's file and console services with its one pending I/O error code.
//
// A file or console write does nothing while a code is pending and sets the
// code when it fails itself. Every such operation is either guarded or
// unguarded: after a guarded one a pending code ends the run at once (the
// run's entry reports "Runtime error " and the code and exits with it);
// after an unguarded one a failure only stays pending until the next guarded
// operation. Cursor placement, colours, pauses and existence tests are never
// affected by a pending code.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/platform.h"

namespace vantrel::run {

enum class Check { kGuarded, kUnguarded };

// Thrown by a guarded operation that finds a code pending; caught only by
// the run's entry, which turns it into the error report and exit status.
struct RunHalt {
  uint16_t code;
  std::string location;
};

class RunIo {
 public:
  explicit RunIo(Platform& platform) : platform_(platform) {}
  RunIo(const RunIo&) = delete;
  RunIo& operator=(const RunIo&) = delete;

  Platform& platform() { return platform_; }
  uint16_t pending() const { return pending_; }
  bool HasPending() const { return pending_ != 0; }

  // Records a failure unless one is pending already; the first failure is
  // the one reported.
  void Fail(uint16_t code, const std::string& location);
  // After a guarded operation: ends the run when a code is pending.
  void Finish(Check check);

  // Console text at the cursor, and the line end.
  void Write(const std::string& text, Check check);
  void EndLine(Check check);
  // The standard output stream (the start-up banner).
  void Banner(const std::vector<std::string>& ansiLines, const std::string& plainLine,
              Check check);

 private:
  Platform& platform_;
  uint16_t pending_ = 0;
  std::string location_;
};

// What the run's two kinds of file share: a name, a handle while open and
// a position, with open, create and close as steps of the run.
class RunFile {
 public:
  RunFile(const RunFile&) = delete;
  RunFile& operator=(const RunFile&) = delete;

  // Opens the existing file for reading.
  void Open(Check check);
  // Creates the file or truncates an existing one.
  void Create(Check check);
  void Close(Check check);

 protected:
  RunFile(RunIo& io, std::string name);
  ~RunFile();  // a run that ends early leaves no handle behind

  // Writes `count` bytes at the position; a short write is error 101.
  void WriteBytes(const void* bytes, uint32_t count, Check check);
  // The handle for a transfer, or error 6 recorded as `what` when closed.
  bool Ready(const char* what);
  void Fail(uint16_t code, const char* what) { io_.Fail(code, what + name_); }

  RunIo& io_;
  std::string name_;
  FileHandle handle_ = kNoHandle;
  uint32_t position_ = 0;  // in bytes
  bool restOfLinePending_ = false;  // text files: the last line read was cut

 private:
  // Opens (or creates) the file afresh at position 0.
  void Start(bool create, Check check);
};

// A file of fixed-size records, read or written from record 0 on.
class RecordFile : public RunFile {
 public:
  RecordFile(RunIo& io, std::string name, uint32_t recordSize)
      : RunFile(io, std::move(name)), recordSize_(recordSize) {}

  // Reads the next record; a short record is error 100.
  void Read(uint8_t* record, Check check);
  void Write(const uint8_t* record, Check check) { WriteBytes(record, recordSize_, check); }

 private:
  uint32_t recordSize_;
};

// A text file read or written line by line; lines are written with CR LF.
class TextFile : public RunFile {
 public:
  TextFile(RunIo& io, std::string name) : RunFile(io, std::move(name)) {}

  void WriteLine(const std::string& line, Check check);
  // The next line without its end (CR LF, CR or LF), at most 255
  // characters; the rest of a longer line is passed over. At the end of
  // the file the line is empty.
  std::string ReadLine(Check check);

 private:
  // Reads on to the end of the current line, keeping at most 255
  // characters in `line` (nullptr: keeps nothing).
  void ScanLine(std::string* line);
};

}  // namespace vantrel::run
