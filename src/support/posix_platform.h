// The real platform: POSIX files with DOS-style results, host paths, Linux
// open-file-description locks, the system clock, nanosleep, getenv and the
// terminal console.
#pragma once

#include <memory>

#include "support/platform.h"

namespace vantrel {

// Declares the platform class that runs on a POSIX host, behind the general Platform interface.
// The file calls answer with a 16-bit DOS-style code and hand their results back through pointer
// arguments, while the clock and environment calls return their values directly. Files are named
// either by a path or by an open directory handle plus a name. Console output goes through a
// console object that this class owns; its type is only forward-declared, so users of this header
// do not depend on the console's own header.
class TerminalConsole;

class PosixPlatform : public Platform {
 public:
  PosixPlatform();
  // Has to be defined where TerminalConsole is a complete type, because the unique_ptr deletes
  // one; a defaulted body here would not compile for users who see only the forward declaration. A
  // console in plain mode writes out its unfinished line when it is destroyed.
  ~PosixPlatform() override;

  uint16_t HostPath(const std::string& dosPath, std::string* hostPath) override;
  uint16_t OpenFile(const std::string& path, uint8_t openMode, FileHandle* handle) override;
  uint16_t CreateFile(const std::string& path, FileHandle* handle) override;
  uint16_t CreateNewFile(const std::string& path, FileHandle* handle) override;
  uint16_t CloseFile(FileHandle handle) override;
  // The position comes with the call as a 32-bit offset, so the highest byte that can be named is
  // 4,294,967,295. The code and *got are separate results.
  uint16_t ReadAt(FileHandle handle, uint32_t offset, void* buf, uint32_t count,
                  uint32_t* got) override;
  uint16_t WriteAt(FileHandle handle, uint32_t offset, const void* buf, uint32_t count,
                   uint32_t* written) override;
  uint16_t FileSize(FileHandle handle, uint32_t* size) override;
  uint16_t Truncate(FileHandle handle, uint32_t size) override;
  uint16_t FlushFile(FileHandle handle) override;
  // An open-file-description lock belongs to the opening, not to the process, so two separate
  // openings of one file conflict even within this program.
  uint16_t LockRegion(FileHandle handle, uint32_t offset, uint32_t length) override;
  uint16_t UnlockRegion(FileHandle handle, uint32_t offset, uint32_t length) override;
  uint16_t DeleteFile(const std::string& path) override;
  uint16_t RenameFile(const std::string& from, const std::string& to) override;
  uint16_t ReplaceFile(const std::string& from, const std::string& to) override;
  uint16_t LinkTarget(const std::string& path, std::string* target) override;
  uint16_t AppendToFile(const std::string& path, const std::string& text) override;
  uint16_t MakeDirectory(const std::string& path) override;
  uint16_t RemoveDirectory(const std::string& path) override;
  uint16_t GetCurrentDir(std::string* dir) override;
  uint16_t SetCurrentDir(const std::string& path) override;
  uint16_t FindFiles(const std::string& pattern, uint8_t attrMask,
                     std::vector<DirEntry>* found, bool firstOnly) override;
  // The directory comes back as a FileHandle, the same type as a file's, so the compiler cannot
  // catch one passed in place of the other to the calls ending in In.
  uint16_t OpenDirectory(const std::string& path, FileHandle* dir) override;
  uint16_t CreateNewFileIn(FileHandle dir, const std::string& name, FileHandle* handle) override;
  uint16_t OpenFileIn(FileHandle dir, const std::string& name, uint8_t openMode, FileHandle* handle,
                      uint32_t* size) override;
  uint16_t OpenAndReadFileIn(FileHandle dir, const std::string& name, uint8_t openMode, void* buf,
                             uint32_t count, FileHandle* handle, uint32_t* got,
                             uint32_t* size) override;
  uint16_t ReopenFileIn(FileHandle dir, const std::string& name, FileHandle handle,
                        uint8_t openMode, FileHandle* reopened) override;
  uint16_t DeleteFileIn(FileHandle dir, const std::string& name) override;
  uint16_t RenameFileIn(FileHandle dir, const std::string& from, const std::string& to) override;
  uint16_t CreateUnnamedFileIn(FileHandle dir, FileHandle* handle) override;
  uint16_t LinkFileIn(FileHandle dir, FileHandle handle, const std::string& name) override;
  uint16_t ListFilesIn(FileHandle dir, std::vector<std::string>* names) override;

  ClockReading Now() override;
  void SleepMs(uint32_t ms) override;
  std::optional<std::string> GetEnv(const std::string& name) override;

  void ClearScreen() override;
  void GotoXY(int column, int row) override;
  void TextColor(int color) override;
  void TextBackground(int color) override;
  void SetCursorVisible(bool on) override;
  void ConsoleWrite(const std::string& text) override;
  void ConsoleEndLine() override;
  void Tone(uint32_t hertz) override;
  bool ConsoleIsTerminal() override;
  void StdoutBanner(const std::vector<std::string>& ansiLines,
                    const std::string& plainLine) override;
  void StdoutWrite(const std::string& text) override;
  void StderrWrite(const std::string& text) override;
  // Asked separately from the console because either stream can be redirected alone: with standard
  // output in a pipe, standard error may still be a terminal.
  bool StderrIsTerminal() override;

 private:
  TerminalConsole& Console();
  // The unique_ptr also makes the platform non-copyable. The unfinished plain line and the sound
  // state live inside the console object, so a second console on the same descriptor could put
  // text out of order.
  std::unique_ptr<TerminalConsole> console_;
};

// Maps an errno value to the DOS error code the file services report.
uint16_t DosErrorFromErrno(int err);

}  // namespace vantrel
