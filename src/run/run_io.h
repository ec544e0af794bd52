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
  std::string location;  // the step and its file: "reading C:\FD\SETUP.FD"
  std::string action;    // the step: "reading "
  std::string path;      // the file, as the run names it
  std::string cause;     // what to say of it instead of the code's text; may be empty
};

class RunIo {
 public:
  explicit RunIo(Platform& platform) : platform_(platform) {}
  RunIo(const RunIo&) = delete;
  RunIo& operator=(const RunIo&) = delete;

  Platform& platform() { return platform_; }
  uint16_t pending() const { return pending_; }
  bool HasPending() const { return pending_ != 0; }

  // Records a failure of the step `action` ("reading ", "creating ", ...)
  // on the file `path` unless one is pending already; the first failure is
  // the one reported.
  // `cause`, when given, is said of the file instead of the code's text
  // (what the sysop should do about it).
  void Fail(uint16_t code, const std::string& action, const std::string& path,
            const std::string& cause = "");
  // Says `cause` of the pending failure instead of its code's text.
  void Explain(const std::string& cause) {
    if (pending_ != 0) cause_ = cause;
  }
  // After a guarded operation: ends the run when a code is pending.
  void Finish(Check check);

  // Console text at the cursor, and the line end.
  void Write(const std::string& text, Check check);
  void EndLine(Check check);
  // The standard output stream (the start-up banner).
  void Banner(const std::vector<std::string>& ansiLines, const std::string& plainLine,
              Check check);

  // One line on standard error about a failure, "vantrel: " + `line` (in
  // the terminal's character set), whatever is pending: the screen and the
  // exit status are not touched.
  void Report(const std::string& line);

 private:
  Platform& platform_;
  uint16_t pending_ = 0;
  std::string action_;
  std::string path_;
  std::string cause_;
};

// Whether an input file of the run is there: only "no such file" and "no
// such directory" mean that it is not; a search that fails in any other
// way (a folder that may not be read, an I/O error) ends the run as
// "looking for PATH", before anything is written from a file that was
// merely not seen. A code pending before does not stop the search.
bool InputExists(RunIo& io, const std::string& path);

// How a file the run writes takes its place.
enum class Placement {
  kReplace,     // an existing file is replaced
  kCreateOnly,  // only a missing file is made; an existing one stays
};

// What the run's two kinds of file share: a name, a handle while open and
// a position, with open, create and close as steps of the run.
//
// A file the run writes is made under a temporary name beside its own and
// put in its place when it is closed, so that the file by its name is
// always the old one or the whole new one. Where no file can be made
// beside it (a directory the run may not write), it is written in place.
class RunFile {
 public:
  RunFile(const RunFile&) = delete;
  RunFile& operator=(const RunFile&) = delete;

  // Opens the existing file for reading.
  void Open(Check check);
  // Starts the new content of the file; the file by its name changes only
  // when Close succeeds.
  void Create(Check check, Placement placement = Placement::kReplace);
  // Closes a created file whose content is complete, so that Close has
  // only to put it in place.
  void Seal(Check check);
  // Closes the file (unless sealed); a created one is then put in its place.
  void Close(Check check);

 protected:
  RunFile(RunIo& io, std::string name);
  // A run that ends early leaves no handle and no temporary file behind,
  // and the file by its name as it was.
  ~RunFile();

  // Writes `count` bytes at the position; a short write is error 101.
  void WriteBytes(const void* bytes, uint32_t count, Check check);
  // The handle for a transfer, or error 6 recorded as `what` when closed.
  bool Ready(const char* what);
  void Fail(uint16_t code, const char* what) { io_.Fail(code, what, name_); }

  RunIo& io_;
  std::string name_;
  FileHandle handle_ = kNoHandle;
  uint32_t position_ = 0;  // in bytes
  bool restOfLinePending_ = false;  // text files: the last line read was cut

 private:
  // Closes the handle, if any, and starts at position 0.
  void Reset();
  // Makes the temporary file beside the file (beside the file a symbolic
  // link names, for a file that is replaced); its name is kept.
  uint16_t CreateBeside();
  // Puts the closed temporary file in the place of the file.
  uint16_t PutInPlace();
  // What a failure to put the file in place is reported as.
  const char* PlacingText() const;
  // Closes the handle and deletes a temporary file that was not put in place.
  void Abandon();

  Placement placement_ = Placement::kReplace;
  std::string placeName_;  // where the new file goes: the file, or a link's target
  std::string tempName_;  // the temporary file until it is put in place
  bool sealed_ = false;   // closed by Seal, not yet put in place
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
