// The run's record and text files with the pending I/O error code.
#include <gtest/gtest.h>

#include "run/run_io.h"
#include "run_sandbox.h"

namespace vantrel::run::testing {
namespace {

using vantrel::testing::ReadFileBytes;
using vantrel::testing::ScopedCurrentDir;
using vantrel::testing::WriteFileBytes;

// The order of the members matters. The directory must exist before cwd enters it, and the
// platform before io refers to it. Destruction runs the other way, so the old current directory is
// back before the temporary one goes.
class RunFiles : public ::testing::Test {
 protected:
  RunFiles() : cwd(dir.path()), io(platform) {}
  TempDir dir;
  ScopedCurrentDir cwd;
  FakePlatform platform;
  RunIo io;
};

struct LineCase {
  const char* name;
  std::string bytes;
  // A final "" is the answer to a read at the end of the file. The reads are guarded, so an error
  // there would throw RunHalt instead.
  std::vector<std::string> lines;  // read one after the other
};

TEST_F(RunFiles, TextLinesEndAtCrLfOrALoneCrOrLfAndHoldAtMost255Characters) {
  // Of these 300 characters the first 255 are returned and the other 45 dropped; the next read
  // starts after the line end.
  const std::string longLine(300, 'x');
  // The 255 characters and the CR fill 256 bytes, so the LF opens the next chunk. Were it not
  // taken together with the CR, an empty line would come before "next".
  const std::string edge(255, 'e');  // its CR is the last byte of the first chunk read
  const LineCase cases[] = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two", ""}},
      {"lone CR and LF", "one\rtwo\nthree", {"one", "two", "three", ""}},
      {"empty file", "", {""}},
      {"empty lines", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"long line", longLine + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
      {"CR LF across a chunk", edge + "\r\nnext\r\n", {edge, "next"}},
      {"no line end", "last", {"last", ""}},
      {"long last line", longLine, {std::string(255, 'x'), ""}},
  };
  for (const LineCase& k : cases) {
    SCOPED_TRACE(k.name);
    WriteFileBytes(dir.Join("lines.txt"), k.bytes);
    TextFile file(io, "lines.txt");
    file.Open(Check::kGuarded);
    for (const std::string& want : k.lines) EXPECT_EQ(file.ReadLine(Check::kGuarded), want);
    file.Close(Check::kGuarded);
  }
}

// Counts the bytes the file services hand out.
class CountingPlatform : public FakePlatform {
 public:
  uint64_t bytesRead = 0;
  uint16_t ReadAt(FileHandle handle, uint32_t offset, void* buf, uint32_t count,
                  uint32_t* got) override {
    uint16_t rc = FakePlatform::ReadAt(handle, offset, buf, count, got);
    // Adds what was really delivered, which near the end of a file is less than what was asked
    // for.
    bytesRead += *got;
    return rc;
  }
};

TEST(RunTextFile, TheFirstLineOfAHugeFileIsReadWithoutReadingTheRestOfTheLine) {
  TempDir dir;
  ScopedCurrentDir cwd(dir.path());
  CountingPlatform platform;
  RunIo io(platform);
  WriteFileBytes(dir.Join("huge.txt"), std::string(4 << 20, 'h'));  // one line, no end
  TextFile file(io, "huge.txt");
  file.Open(Check::kGuarded);
  EXPECT_EQ(file.ReadLine(Check::kGuarded), std::string(255, 'h'));
  file.Close(Check::kGuarded);
  // The file holds 4,194,304 bytes. The bound allows some read-ahead but fails if the reader looks
  // for the end of the line first.
  EXPECT_LT(platform.bytesRead, 4096u);
}

TEST_F(RunFiles, TextLinesAreWrittenWithCrLf) {
  TextFile file(io, "out.txt");
  file.Create(Check::kGuarded);
  file.WriteLine("first", Check::kGuarded);
  file.WriteLine("", Check::kGuarded);
  file.WriteLine("\xC4\xCD", Check::kGuarded);
  file.Close(Check::kGuarded);
  EXPECT_EQ(ReadFileBytes(dir.Join("out.txt")), "first\r\n\r\n\xC4\xCD\r\n");
}

TEST_F(RunFiles, ReadingPastTheEndOfARecordFileIsError100) {
  WriteFileBytes(dir.Join("rec.bin"), std::string(10, 'r'));
  // The record is one byte longer than the file, so the read comes up short.
  RecordFile file(io, "rec.bin", 11);
  file.Open(Check::kUnguarded);
  uint8_t record[11] = {};
  file.Read(record, Check::kUnguarded);
  EXPECT_EQ(io.pending(), 100);
  // A try block is used in place of EXPECT_THROW because the fields of the halt are checked. The
  // location names the read that set the code, not the close that noticed it.
  try {
    file.Close(Check::kGuarded);
    FAIL() << "a guarded step with a pending code ends the run";
  } catch (const RunHalt& halt) {
    EXPECT_EQ(halt.code, 100);
    EXPECT_EQ(halt.location, "reading rec.bin");
  }
}

TEST_F(RunFiles, APendingCodeStopsFileAndConsoleWritesAndKeepsTheFirstCode) {
  TextFile missing(io, "no-such-dir\\x.txt");
  missing.Create(Check::kUnguarded);
  // 3 is the DOS code for a path that was not found.
  EXPECT_EQ(io.pending(), 3);
  TextFile other(io, "other.txt");
  other.Create(Check::kUnguarded);  // does nothing while a code is pending
  EXPECT_FALSE(vantrel::testing::HostFileExists(dir.Join("other.txt")));
  io.Write("hidden", Check::kUnguarded);
  EXPECT_EQ(platform.Row(1).substr(0, 6), "      ");
  EXPECT_EQ(io.pending(), 3);
  // An unguarded step keeps quiet about the pending code; the first guarded one turns it into a
  // RunHalt, even if it belongs to another file or to the console.
  EXPECT_THROW(io.EndLine(Check::kGuarded), RunHalt);
}

TEST_F(RunFiles, GuardedStepsWithoutAPendingCodeGoOn) {
  RecordFile file(io, "new.bin", 4);
  const uint8_t record[4] = {1, 2, 3, 4};
  EXPECT_NO_THROW({
    file.Create(Check::kGuarded);
    file.Write(record, Check::kGuarded);
    file.Close(Check::kGuarded);
  });
  EXPECT_EQ(ReadFileBytes(dir.Join("new.bin")), std::string("\x01\x02\x03\x04", 4));
  // Closing twice is an error of its own.
  EXPECT_THROW(file.Close(Check::kGuarded), RunHalt);
}

}  // namespace
}  // namespace vantrel::run::testing
