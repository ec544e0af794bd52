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

// A file of fixed-size records, read or written from record 0 on.
class RecordFile {
 public:
  RecordFile(RunIo& io, std::string name, uint32_t recordSize);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens the existing file for reading.
  void Open(Check check);
  // Creates the file or truncates an existing one.
  void Create(Check check);
  // Reads the next record; a short record is error 100.
  void Read(uint8_t* record, Check check);
  void Write(const uint8_t* record, Check check);
  void Close(Check check);

 private:
  RunIo& io_;
  std::string name_;
  uint32_t recordSize_;
  FileHandle handle_ = kNoHandle;
  uint32_t position_ = 0;  // in bytes
};

// A text file read or written line by line; lines are written with CR LF.
class TextFile {
 public:
  TextFile(RunIo& io, std::string name);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void Open(Check check);
  void Create(Check check);
  void WriteLine(const std::string& line, Check check);
  // The next line without its end (CR LF, CR or LF), at most 255
  // characters; the rest of a longer line is passed over. At the end of
  // the file the line is empty.
  std::string ReadLine(Check check);
  void Close(Check check);

 private:
  // Reads on to the end of the current line, keeping at most 255
  // characters in `line` (nullptr: keeps nothing).
  void ScanLine(std::string* line);

  RunIo& io_;
  std::string name_;
  FileHandle handle_ = kNoHandle;
  uint32_t position_ = 0;
  bool restOfLinePending_ = false;  // the last line read was cut
};

}  // namespace vantrel::run
