// The one seam between Vantrel and the operating system.
//
// Everything the program needs from the machine goes through `Platform`:
// DOS-style file services (with DOS error codes as results), host-path
// translation, region locks, the clock, the sleeper, the environment and the
// 80 x 25 text console with the standard output stream. `PosixPlatform` is
// the real implementation; tests derive from it and replace the clock, the
// sleeper, the environment and the console while files stay real.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// DOS error codes returned by the file services. errno values are mapped
// onto these in one table (posix_errors.cc).
inline constexpr uint16_t kDosOk = 0;
inline constexpr uint16_t kDosInvalidFunction = 1;
inline constexpr uint16_t kDosFileNotFound = 2;
inline constexpr uint16_t kDosPathNotFound = 3;
inline constexpr uint16_t kDosTooManyOpenFiles = 4;
inline constexpr uint16_t kDosAccessDenied = 5;
inline constexpr uint16_t kDosInvalidHandle = 6;
inline constexpr uint16_t kDosNotEnoughMemory = 8;
inline constexpr uint16_t kDosInvalidAccess = 12;
inline constexpr uint16_t kDosInvalidDrive = 15;
inline constexpr uint16_t kDosNotSameDevice = 17;
inline constexpr uint16_t kDosNoMoreFiles = 18;
inline constexpr uint16_t kDosWriteProtected = 19;
inline constexpr uint16_t kDosGeneralFailure = 31;
inline constexpr uint16_t kDosSharingViolation = 32;
inline constexpr uint16_t kDosLockViolation = 33;
inline constexpr uint16_t kDosDiskFull = 39;
inline constexpr uint16_t kDosFileExists = 80;
inline constexpr uint16_t kDosInvalidParameter = 87;
inline constexpr uint16_t kDosReadPastEnd = 100;   // a read past the end of a record file
inline constexpr uint16_t kDosShortWrite = 101;    // a block write stored fewer bytes than asked

// DOS directory attribute bits.
enum DosAttr : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

// One entry found by a directory search.
struct DirEntry {
  std::string name;   // the name as it stands on disk
  uint8_t attr = 0;   // DOS attribute bits mapped from the Linux entry
  uint32_t size = 0;  // size in bytes (saturated at 4 GiB - 1)
  int64_t ageSeconds = 0;  // seconds since the entry was last written, by the host clock
};

// The system clock as a DOS program sees it.
struct ClockReading {
  uint16_t year = 1980;
  uint16_t month = 1;
  uint16_t day = 1;
  uint16_t dayOfWeek = 2;  // 0 Sunday .. 6 Saturday
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t hundredths = 0;
};

// An open file of the platform; -1 when closed.
using FileHandle = int;
inline constexpr FileHandle kNoHandle = -1;

class Platform {
 public:
  virtual ~Platform() = default;

  // ---- Files. Every path is a DOS-style path; it is translated to a host
  // path once, by HostPath. Results are DOS error codes (0 = success).

  // Translates a DOS-style path to the host path the file services use:
  // backslashes become slashes, a leading drive "X:" becomes the directory in
  // VANTREL_DRIVE_X, a relative path stays relative to the current directory,
  // and each existing component is matched without regard to ASCII case when
  // its exact spelling does not exist. Returns kDosPathNotFound for a drive
  // that is not mapped.
  virtual uint16_t HostPath(const std::string& dosPath, std::string* hostPath) = 0;

  // Opens an existing file. `openMode` is the DOS access-and-sharing byte:
  // its low three bits choose read-only (0), write-only (1) or read/write (2).
  virtual uint16_t OpenFile(const std::string& path, uint8_t openMode, FileHandle* handle) = 0;
  // Creates a file or truncates an existing one, opened read/write.
  virtual uint16_t CreateFile(const std::string& path, FileHandle* handle) = 0;
  // Creates a new file that must not exist yet (no link followed).
  virtual uint16_t CreateNewFile(const std::string& path, FileHandle* handle) = 0;
  virtual uint16_t CloseFile(FileHandle handle) = 0;
  // Positioned transfers; they never move a shared file offset.
  virtual uint16_t ReadAt(FileHandle handle, uint32_t offset, void* buf, uint32_t count,
                          uint32_t* got) = 0;
  virtual uint16_t WriteAt(FileHandle handle, uint32_t offset, const void* buf, uint32_t count,
                           uint32_t* written) = 0;
  virtual uint16_t FileSize(FileHandle handle, uint32_t* size) = 0;
  virtual uint16_t Truncate(FileHandle handle, uint32_t size) = 0;
  // Puts what was written to the file on the disk before the call returns
  // (so that a later rename that depends on it cannot outlive it in a power
  // cut).
  virtual uint16_t FlushFile(FileHandle /*handle*/) { return kDosOk; }
  // Region locks conflict with other processes' locks on the same bytes.
  virtual uint16_t LockRegion(FileHandle handle, uint32_t offset, uint32_t length) = 0;
  virtual uint16_t UnlockRegion(FileHandle handle, uint32_t offset, uint32_t length) = 0;

  virtual uint16_t DeleteFile(const std::string& path) = 0;
  // Never replaces an existing target (kDosAccessDenied then).
  virtual uint16_t RenameFile(const std::string& from, const std::string& to) = 0;
  // Puts the finished file `from` in place of `to` in one step, so that a
  // reader sees the old file or the new one, never a mix: `from` is flushed
  // first, keeps `to`'s permission bits, and the directory entry is flushed
  // after. Both should name the same directory. On failure `from` stays.
  virtual uint16_t ReplaceFile(const std::string& from, const std::string& to) = 0;
  // When `path` is a symbolic link: the host path of the file it finally
  // names, the links followed (a relative target taken from the link's
  // folder), so that a file replaced there keeps the link; a link to a file
  // not yet made gives that file's path. Empty when `path` is no link.
  virtual uint16_t LinkTarget(const std::string& path, std::string* target) = 0;
  // Appends `text` to the file, made when missing, in one write: a log
  // that several programs append to at once never gets mixed lines. A
  // write that stores fewer bytes is kDosShortWrite.
  virtual uint16_t AppendToFile(const std::string& path, const std::string& text) = 0;
  virtual uint16_t MakeDirectory(const std::string& path) = 0;
  virtual uint16_t RemoveDirectory(const std::string& path) = 0;
  // The current directory as a DOS-style path (with slashes as on the host).
  virtual uint16_t GetCurrentDir(std::string* dir) = 0;
  virtual uint16_t SetCurrentDir(const std::string& path) = 0;
  // Directory search. The last component of `pattern` may hold the DOS
  // wildcards * and ?; matching ignores ASCII case. An entry is found when
  // it has no attribute outside `attrMask` among hidden, system and
  // directory (read-only and archive entries are always found). Entries come
  // in directory order; an empty result is kDosNoMoreFiles (or the path error).
  virtual uint16_t FindFiles(const std::string& pattern, uint8_t attrMask,
                             std::vector<DirEntry>* found, bool firstOnly) = 0;

  // ---- Files of one directory held open. Names are taken exactly as given,
  // relative to the directory (no translation, no case folding), so that a
  // program creating and renaming many files in one directory does not look
  // each path up again. The directory handle is closed with CloseFile.
  virtual uint16_t OpenDirectory(const std::string& path, FileHandle* dir) = 0;
  // CreateNewFile of `name` in dir.
  virtual uint16_t CreateNewFileIn(FileHandle dir, const std::string& name, FileHandle* handle) = 0;
  // OpenFile of `name` in dir; `size` gets the file's size. Anything that is
  // not a regular file is refused as access denied.
  virtual uint16_t OpenFileIn(FileHandle dir, const std::string& name, uint8_t openMode,
                              FileHandle* handle, uint32_t* size) = 0;
  // OpenFileIn that also reads the start of the file: up to `count` bytes
  // from offset 0 into buf, `got` how many. A read that ends before `count`
  // is the end of the file, and its size is not asked for apart. When the
  // read fails the file is closed and its error returned.
  virtual uint16_t OpenAndReadFileIn(FileHandle dir, const std::string& name, uint8_t openMode,
                                     void* buf, uint32_t count, FileHandle* handle, uint32_t* got,
                                     uint32_t* size);
  // OpenFileIn of `name` once more, with openMode, for the file `handle` is
  // open on (to write into a file opened for reading): kDosFileNotFound
  // when the name is gone or names another file by now.
  virtual uint16_t ReopenFileIn(FileHandle dir, const std::string& name, FileHandle handle,
                                uint8_t openMode, FileHandle* reopened) = 0;
  // DeleteFile of `name` in dir.
  virtual uint16_t DeleteFileIn(FileHandle dir, const std::string& name) = 0;
  // RenameFile within dir: never replaces an existing target.
  virtual uint16_t RenameFileIn(FileHandle dir, const std::string& from, const std::string& to) = 0;
  // A new file in dir without a name, opened read/write: no other program
  // sees it, and it goes away with its handle unless LinkFileIn names it.
  // kDosInvalidFunction when the file system cannot make such a file.
  virtual uint16_t CreateUnnamedFileIn(FileHandle dir, FileHandle* handle) = 0;
  // Gives the open file `handle` (made by CreateUnnamedFileIn) the name
  // `name` in dir, never replacing an existing file (kDosAccessDenied then).
  virtual uint16_t LinkFileIn(FileHandle dir, FileHandle handle, const std::string& name) = 0;
  // The names of the plain files in dir (a link counts as what it names;
  // hidden names, those with a leading dot, are left out), in directory
  // order: what FindFiles finds with the read-only and archive attributes,
  // without looking at each file.
  virtual uint16_t ListFilesIn(FileHandle dir, std::vector<std::string>* names) = 0;

  // ---- Clock, sleeper, environment.
  virtual ClockReading Now() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
  virtual std::optional<std::string> GetEnv(const std::string& name) = 0;

  // ---- Console: an 80 x 25 text screen, 1-based (column, row). Texts are
  // CP437 bytes.
  virtual void ClearScreen() = 0;
  virtual void GotoXY(int column, int row) = 0;
  virtual void TextColor(int color) = 0;
  virtual void TextBackground(int color) = 0;
  virtual void SetCursorVisible(bool on) = 0;
  virtual void ConsoleWrite(const std::string& text) = 0;
  virtual void ConsoleEndLine() = 0;
  // Starts a tone of the given frequency, or silence for 0.
  virtual void Tone(uint32_t hertz) = 0;
  // True when the console is a terminal that someone may watch; false
  // under cron or in a pipe, where the console writes plain lines.
  virtual bool ConsoleIsTerminal() = 0;
  // The standard output stream: the start-up banner and the error report.
  // `StdoutBanner` gets the ANSI banner lines and a one-line plain summary
  // for a stream that is not a terminal.
  virtual void StdoutBanner(const std::vector<std::string>& ansiLines,
                            const std::string& plainLine) = 0;
  virtual void StdoutWrite(const std::string& text) = 0;
  // The standard error stream: what went wrong, one line per failure, for
  // cron's mail or an error log. It is no part of the screen.
  virtual void StderrWrite(const std::string& text) = 0;
  // True when the standard error stream is a terminal someone may watch (a
  // progress line is shown there); false under cron, in a pipe or a file.
  virtual bool StderrIsTerminal() { return false; }
};

// The platform that the support routines use. It is the real one unless a
// caller (the run's entry, a test) installs another.
Platform& CurrentPlatform();
// Installs `platform` (nullptr restores the real one); returns the previous.
Platform* SetCurrentPlatform(Platform* platform);

// Installs a platform for the lifetime of the object.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(Platform& platform) : previous_(SetCurrentPlatform(&platform)) {}
  ~ScopedPlatform() { SetCurrentPlatform(previous_); }
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  Platform* previous_;
};

}  // namespace vantrel
