/*
 * Exercises BufferedFile, which holds one stretch of a file in a memory window and moves data
 * between that window and the disk. The tests write or read through the object, then compare its
 * public window state, the file's bytes as the host sees them and, where the number of transfers
 * matters, the offsets and counts logged by a recording platform. Written bytes stay in the window
 * until it fills, the position leaves it, or the file is closed, so whether a check stands before
 * or after Close decides what the disk should hold. Expected contents are built beside the object
 * in a plain string.
 */
#include "support/buffered_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/file_access.h"
#include "support/platform.h"
#include "testkit/fake_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel {
namespace {

using testing::FakePlatform;
using testing::HostFileExists;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// The window size given to the objects under test. Offsets such as 3998, 3999 and 8500 in the
// expectations follow from it, so they must be worked out again if it changes.
constexpr uint16_t kWindow = 4000;

// Bytes that differ from their neighbours, so that a byte in the wrong
// place shows.
std::string Pattern(size_t length, unsigned seed = 0) {
  // Stepping by 7 alone would repeat every 256 bytes. The i / 251 term shifts later stretches, so
  // index 0 gives 0 and index 256 gives 1, and data put down 256 bytes off does not pass.
  // Different seeds tell written bytes from the original ones.
  std::string s(length, '\0');
  for (size_t i = 0; i < length; ++i) s[i] = static_cast<char>((i * 7 + i / 251 + seed) & 0xFF);
  return s;
}

// Real files, with every transfer the file services make recorded.
class TransferLog : public FakePlatform {
 public:
  // The count is the number of bytes asked for, not the number moved, so a read near the end of a
  // file is logged at its full size. The defaulted comparison lets whole logs be checked with
  // EXPECT_EQ.
  struct Transfer {
    uint32_t offset, count;
    bool operator==(const Transfer&) const = default;
  };
  std::vector<Transfer> reads, writes;

  // The request is logged before it is passed on, so a transfer that fails or comes up short is in
  // the log too.
  uint16_t ReadAt(FileHandle handle, uint32_t offset, void* buf, uint32_t count,
                  uint32_t* got) override {
    reads.push_back({offset, count});
    return FakePlatform::ReadAt(handle, offset, buf, count, got);
  }
  uint16_t WriteAt(FileHandle handle, uint32_t offset, const void* buf, uint32_t count,
                   uint32_t* written) override {
    writes.push_back({offset, count});
    return FakePlatform::WriteAt(handle, offset, buf, count, written);
  }
};

using Transfers = std::vector<TransferLog::Transfer>;

// GoogleTest builds a new fixture for each test, so dir starts out fresh and file names may be
// used again from test to test.
class BufferedFileTest : public ::testing::Test {
 protected:
  std::string P(const std::string& name) const { return dir.Join(name); }

  // Opens a file holding `contents` (created first) read/write.
  void OpenWith(BufferedFile& f, const std::string& name, const std::string& contents) {
    WriteFileBytes(P(name), contents);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(f.Open(P(name), kOpenReadWriteDenyNone));
  }

  static bool WriteAt(BufferedFile& f, int32_t pos, const std::string& bytes) {
    // A failed Seek skips the Write, so nothing lands at the old position. The length is cast to
    // 16 bits, so bytes may hold at most 65,535 characters.
    return f.Seek(pos) && f.Write(bytes.data(), static_cast<uint16_t>(bytes.size()));
  }

  static std::string ReadAt(BufferedFile& f, int32_t pos, uint16_t count, bool* ok = nullptr) {
    std::string out(count, '\0');
    // got starts at a value that no test asks for, so a Read that reports success without setting
    // it gives a result of the wrong length. Without ok, a failed read looks the same as an empty
    // one; pass it where the difference matters.
    uint16_t got = 0xFFFF;
    bool good = f.Seek(pos) && f.Read(out.data(), count, got);
    if (ok != nullptr) *ok = good;
    out.resize(good ? got : 0);
    return out;
  }

  TempDir dir;
};

TEST_F(BufferedFileTest, OpenCreatesAMissingFileEmpty) {
  BufferedFile f(kWindow);
  ASSERT_TRUE(f.ok());
  // The file must be absent here, or the check after Open would not prove that Open created it.
  ASSERT_FALSE(HostFileExists(P("new.tmp")));
  ASSERT_TRUE(f.Open(P("new.tmp"), kOpenReadWriteDenyNone));
  EXPECT_TRUE(f.IsOpen);
  EXPECT_TRUE(HostFileExists(P("new.tmp")));
  EXPECT_EQ(ReadFileBytes(P("new.tmp")), "");
  EXPECT_EQ(f.FileLen, 0);
  EXPECT_EQ(f.FileSize(), 0);
  EXPECT_EQ(f.Position(), 0);
  EXPECT_TRUE(f.Close());
  EXPECT_FALSE(f.IsOpen);
}

TEST_F(BufferedFileTest, OpenOfAnExistingFileKnowsItsLengthAndChangesNothing) {
  const std::string original = Pattern(6000);
  BufferedFile f(kWindow);
  OpenWith(f, "old.msg", original);
  EXPECT_EQ(f.FileLen, 6000);
  EXPECT_EQ(f.FileSize(), 6000);
  // Opening learns the length but loads nothing; the window stays empty until the first transfer.
  EXPECT_EQ(f.WindowLen, 0);
  EXPECT_FALSE(f.Dirty);
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(ReadFileBytes(P("old.msg")), original);
}

TEST_F(BufferedFileTest, OpenInAMissingDirectoryFails) {
  BufferedFile f(kWindow);
  EXPECT_FALSE(f.Open(P("no-such-dir/x.msg"), kOpenReadWriteDenyNone));
  EXPECT_FALSE(f.IsOpen);
}

TEST_F(BufferedFileTest, AppendedBytesStayInTheWindowUntilThePositionReaches3999) {
  // The *.MSG base writes a 190-byte header and then its text one byte at a
  // time behind it.
  BufferedFile f(kWindow);
  ASSERT_TRUE(f.Open(P("build.tmp"), kOpenReadWriteDenyNone));
  const std::string all = Pattern(5000, 3);
  ASSERT_TRUE(f.Write(all.data(), 190));
  // The last pass writes the byte at 3997 and leaves the position at 3998, one short of where the
  // window is written back. The 190 header bytes and 3,808 single ones make the 3,998 in the
  // window.
  for (int32_t pos = 190; pos < 3998; ++pos) {
    ASSERT_TRUE(f.Write(&all[static_cast<size_t>(pos)], 1)) << pos;
    ASSERT_EQ(f.Position(), pos + 1);
  }
  // Nothing has reached the disk yet.
  EXPECT_EQ(ReadFileBytes(P("build.tmp")).size(), 0u);
  EXPECT_TRUE(f.Dirty);
  EXPECT_EQ(f.WindowStart, 0);
  EXPECT_EQ(f.WindowLen, 3998);

  // The byte at 3998 moves the position to 3999, the last byte of the
  // buffer: the window is written back and a new one starts there.
  ASSERT_TRUE(f.Write(&all[3998], 1));
  EXPECT_EQ(ReadFileBytes(P("build.tmp")), all.substr(0, 3999));
  EXPECT_EQ(f.WindowStart, 3999);
  EXPECT_EQ(f.WindowLen, 0);
  EXPECT_FALSE(f.Dirty);
  EXPECT_EQ(f.FileLen, 3998);  // the position of the last byte written

  // The second window takes the remaining 1,001 bytes, 3999 to 4999. That is too few to fill it,
  // so the disk keeps its 3,999 bytes until Close.
  for (int32_t pos = 3999; pos < 5000; ++pos) {
    ASSERT_TRUE(f.Write(&all[static_cast<size_t>(pos)], 1)) << pos;
  }
  EXPECT_EQ(ReadFileBytes(P("build.tmp")).size(), 3999u);
  EXPECT_EQ(f.WindowStart, 3999);
  EXPECT_EQ(f.WindowLen, 1001);
  ASSERT_TRUE(f.Close());
  EXPECT_FALSE(f.IsOpen);
  EXPECT_EQ(ReadFileBytes(P("build.tmp")), all);
}

TEST_F(BufferedFileTest, ReadsDeliverWhatTheFileHoldsAndStopAtItsEnd) {
  const std::string original = Pattern(10000, 1);
  struct Case {
    int32_t pos;
    uint16_t count;
    uint16_t wantGot;
  };
  const Case cases[] = {
      {0, 10, 10},
      {9997, 10, 3},      // three bytes before the end
      {10000, 10, 0},     // at the end
      {12000, 10, 0},     // beyond the end
      {3995, 10, 10},     // across the first window's end
      {0, 10000, 10000},  // more than two windows at once
      {100, 9000, 9000},
      {5000, 6000, 5000},
      {9999, 1, 1},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    // A new object for each case keeps a window loaded by one case from serving the next.
    BufferedFile f(kWindow);
    OpenWith(f, "read.msg", original);
    bool ok = false;
    const std::string got = ReadAt(f, c.pos, c.count, &ok);
    EXPECT_TRUE(ok) << c.pos << "+" << c.count;
    ASSERT_EQ(got.size(), c.wantGot) << c.pos << "+" << c.count;
    if (c.wantGot > 0) {
      EXPECT_EQ(got, original.substr(static_cast<size_t>(c.pos), c.wantGot)) << c.pos;
    }
    // The position moves only by what was delivered: from 9997 it stops at 10000, and from 12000,
    // beyond the end, it does not move at all.
    EXPECT_EQ(f.Position(), c.pos + c.wantGot) << c.pos;
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(ReadFileBytes(P("read.msg")), original);  // reading writes nothing
  }
}

TEST_F(BufferedFileTest, ReadingByteByByteMatchesTheFile) {
  const std::string original = Pattern(9001, 5);
  BufferedFile f(kWindow);
  OpenWith(f, "bytes.msg", original);
  ASSERT_TRUE(f.Seek(0));
  std::string got;
  for (;;) {
    char c;
    uint16_t n = 0;
    ASSERT_TRUE(f.Read(&c, 1, n));
    // The end of the file is a successful read of no bytes, not a failure, so the count is what
    // ends the loop.
    if (n == 0) break;
    got.push_back(c);
  }
  EXPECT_EQ(got, original);
}

TEST_F(BufferedFileTest, SeekBackToTheStartWritesBackAndTheNextWriteLoadsTheWindow) {
  const std::string original = Pattern(6000, 2);
  BufferedFile f(kWindow);
  OpenWith(f, "six.msg", original);
  ASSERT_TRUE(WriteAt(f, 6000, "TAIL!"));
  EXPECT_EQ(ReadFileBytes(P("six.msg")).size(), 6000u);  // still in the window

  // Seek writes the dirty window back and places an empty one at 0. Loading waits for the next
  // transfer, which is why WindowLen is still 0 here and becomes 4000 only with the Write below.
  ASSERT_TRUE(f.Seek(0));
  EXPECT_EQ(ReadFileBytes(P("six.msg")), original + "TAIL!");
  EXPECT_FALSE(f.Dirty);
  EXPECT_EQ(f.WindowStart, 0);
  EXPECT_EQ(f.WindowLen, 0);

  ASSERT_TRUE(f.Write("abc", 3));
  EXPECT_EQ(f.WindowStart, 0);
  EXPECT_EQ(f.WindowLen, 4000);  // the first 4000 bytes were read first
  EXPECT_TRUE(f.Dirty);
  // The window holds the file's bytes around the three written ones.
  EXPECT_EQ(std::string(f.buffer.begin() + 3, f.buffer.begin() + 4000), original.substr(3, 3997));
  ASSERT_TRUE(f.Close());
  std::string want = original + "TAIL!";
  want.replace(0, 3, "abc");
  EXPECT_EQ(ReadFileBytes(P("six.msg")), want);
}

TEST_F(BufferedFileTest, WritesInsideAFileChangeOnlyTheirBytes) {
  const std::string original = Pattern(10000, 4);
  struct Case {
    int32_t pos;
    size_t length;
  };
  const Case cases[] = {
      {8, 36},       // a header field
      {3990, 20},    // across a window boundary
      {500, 9000},   // longer than the window: whole windows are overwritten
      {9990, 30},    // running past the end
      {0, 10000},
      {4000, 4000},
  };
  for (const Case& c : cases) {
    BufferedFile f(kWindow);
    OpenWith(f, "mid.msg", original);
    // Seed 99 against the original's 4 makes every byte differ by 95 when the whole file is
    // overwritten from 0, so a byte left behind would show.
    const std::string bytes = Pattern(c.length, 99);
    ASSERT_TRUE(WriteAt(f, c.pos, bytes)) << c.pos;
    EXPECT_EQ(f.Position(), c.pos + static_cast<int32_t>(c.length));
    ASSERT_TRUE(f.Close());
    std::string want = original;
    const auto at = static_cast<size_t>(c.pos);
    // Only the write at 9990 runs past the end: 30 bytes from there make the file 10,020 long.
    if (want.size() < at + c.length) want.resize(at + c.length);
    want.replace(at, c.length, bytes);
    EXPECT_EQ(ReadFileBytes(P("mid.msg")), want) << c.pos << "+" << c.length;
  }
}

TEST_F(BufferedFileTest, ScatteredHeaderWritesAndAppendedTextLandInPlace) {
  // The order the *.MSG base uses: a zero header, text behind it, then
  // header fields filled in while the text is already long.
  BufferedFile f(kWindow);
  ASSERT_TRUE(f.Open(P("msg.tmp"), kOpenReadWriteDenyNone));
  std::string want(190, '\0');
  ASSERT_TRUE(WriteAt(f, 0, want));
  const std::string text = Pattern(7000, 7);
  for (size_t i = 0; i < text.size(); ++i) ASSERT_TRUE(f.Write(&text[i], 1)) << i;
  want += text;
  const std::pair<int32_t, std::string> fields[] = {
      {0, "Sysop"}, {36, "All"}, {72, "Daily report"}, {144, "01 Jan 26  12:00:00"}};
  for (const auto& [pos, value] : fields) {
    // The terminating zero is written with the value, so each field replaces one byte more than
    // its text.
    ASSERT_TRUE(WriteAt(f, pos, value + '\0'));
    want.replace(static_cast<size_t>(pos), value.size() + 1, value + '\0');
  }
  // The 190-byte header and 7,000 bytes of text end at 7190, so this zero is appended right behind
  // them. The position has to come back from the header fields first.
  ASSERT_TRUE(WriteAt(f, 7190, std::string(1, '\0')));
  want.push_back('\0');
  // Reading back through the same object sees every byte.
  EXPECT_EQ(ReadAt(f, 0, static_cast<uint16_t>(want.size())), want);
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(ReadFileBytes(P("msg.tmp")), want);
}

TEST_F(BufferedFileTest, AppendingAfterSeekingToTheEndKeepsTheFileBytes) {
  // Seeking straight to the end of an existing file must not take the
  // bytes before it, never loaded, into the window.
  const std::string original = Pattern(3000, 8);
  BufferedFile f(kWindow);
  OpenWith(f, "append.msg", original);
  ASSERT_TRUE(WriteAt(f, 3000, "more"));
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(ReadFileBytes(P("append.msg")), original + "more");
}

TEST_F(BufferedFileTest, TwoSeeksWithoutATransferKeepTheFileBytes) {
  const std::string original = Pattern(6000, 9);
  BufferedFile f(kWindow);
  OpenWith(f, "seeks.msg", original);
  // This places an empty window at 5000, and 6000 is less than a window's length further on. If
  // the window were simply taken as filled up to the new position, the 1,000 bytes between, never
  // loaded, would be written over the file's own.
  ASSERT_TRUE(f.Seek(5000));
  ASSERT_TRUE(WriteAt(f, 6000, "x"));
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(ReadFileBytes(P("seeks.msg")), original + "x");
}

TEST_F(BufferedFileTest, ReadsAfterAWriteBackReachTheLastByte) {
  // After a write-back the known end lies one below the length; a read
  // across windows must still deliver the file's last byte.
  BufferedFile f(kWindow);
  ASSERT_TRUE(f.Open(P("last.tmp"), kOpenReadWriteDenyNone));
  // One byte more than the window holds, so the last byte, at 4000, lies just where the known end
  // stands after the write-back. Taking that end as the length would lose it.
  const std::string all = Pattern(4001, 10);
  ASSERT_TRUE(WriteAt(f, 0, all));
  ASSERT_TRUE(f.Seek(0));
  EXPECT_EQ(ReadFileBytes(P("last.tmp")), all);
  EXPECT_EQ(ReadAt(f, 0, 4001), all);
  EXPECT_EQ(ReadAt(f, 4000, 1), all.substr(4000));
  // Ten bytes are asked for and three exist, at 3998, 3999 and 4000.
  EXPECT_EQ(ReadAt(f, 3998, 10), all.substr(3998));
  ASSERT_TRUE(f.Seek(3000));
  EXPECT_EQ(ReadAt(f, 4000, 1), all.substr(4000));
}

TEST_F(BufferedFileTest, AGapBeforeAWriteBeyondTheEndHoldsZeroBytes) {
  BufferedFile f(kWindow);
  ASSERT_TRUE(f.Open(P("gap.tmp"), kOpenReadWriteDenyNone));
  ASSERT_TRUE(WriteAt(f, 0, "ab"));
  // Bytes 2 to 9 are never written by the caller. Leftover buffer contents there would reach the
  // disk with the window.
  ASSERT_TRUE(WriteAt(f, 10, "cd"));
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(ReadFileBytes(P("gap.tmp")), std::string("ab") + std::string(8, '\0') + "cd");
}

TEST_F(BufferedFileTest, CloseWritesEverythingAndDestructionToo) {
  {
    BufferedFile f(kWindow);
    ASSERT_TRUE(f.Open(P("closed.tmp"), kOpenReadWriteDenyNone));
    ASSERT_TRUE(WriteAt(f, 0, "header"));
    // The disk must still be empty here, which shows that Close does the writing.
    EXPECT_EQ(ReadFileBytes(P("closed.tmp")), "");
    ASSERT_TRUE(f.Close());
    EXPECT_FALSE(f.IsOpen);
    EXPECT_EQ(ReadFileBytes(P("closed.tmp")), "header");
  }
  {
    BufferedFile f(kWindow);
    ASSERT_TRUE(f.Open(P("dropped.tmp"), kOpenReadWriteDenyNone));
    // There is no Close on purpose: f goes out of scope at the brace below, and its destructor has
    // to write the window.
    ASSERT_TRUE(WriteAt(f, 0, "kept"));
  }
  EXPECT_EQ(ReadFileBytes(P("dropped.tmp")), "kept");
}

TEST_F(BufferedFileTest, OpeningAgainClosesThePreviousFileFirst) {
  BufferedFile f(kWindow);
  ASSERT_TRUE(f.Open(P("first.tmp"), kOpenReadWriteDenyNone));
  ASSERT_TRUE(WriteAt(f, 0, "one"));
  // The same object takes a second file while the first one's window is still dirty. That window
  // must go to first.tmp, and none of it may show up in reads of the second file.
  OpenWith(f, "second.tmp", "two");
  EXPECT_EQ(ReadFileBytes(P("first.tmp")), "one");
  EXPECT_EQ(f.FileLen, 3);
  EXPECT_EQ(ReadAt(f, 0, 10), "two");
}

TEST_F(BufferedFileTest, AppendingWritesEachWindowBackOnce) {
  TransferLog log;
  // The log is installed before f is declared. Locals are destroyed in reverse order, so f is gone
  // before the platform is put back and before log itself ends.
  ScopedPlatform scoped(log);
  BufferedFile f(kWindow);
  ASSERT_TRUE(f.Open(P("log.tmp"), kOpenReadWriteDenyNone));
  const std::string all = Pattern(9000, 14);
  ASSERT_TRUE(f.Write(all.data(), 190));
  for (size_t i = 190; i < all.size(); ++i) ASSERT_TRUE(f.Write(&all[i], 1));
  // Byte-by-byte writing sends a window off at 3,999 bytes, so two of them reach 7998 and the last
  // 1,002 wait for Close.
  EXPECT_EQ(log.writes, (Transfers{{0, 3999}, {3999, 3999}}));
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(log.writes, (Transfers{{0, 3999}, {3999, 3999}, {7998, 1002}}));
  // Appending to a new file never reads: each new window starts at the end.
  EXPECT_TRUE(log.reads.empty());
  EXPECT_EQ(ReadFileBytes(P("log.tmp")), all);
}

TEST_F(BufferedFileTest, WindowsAreLoadedOnlyWhereAWriteDoesNotCoverThem) {
  const std::string original = Pattern(10000, 15);
  WriteFileBytes(P("cover.msg"), original);
  TransferLog log;
  ScopedPlatform scoped(log);
  BufferedFile f(kWindow);
  ASSERT_TRUE(f.Open(P("cover.msg"), kOpenReadWriteDenyNone));
  const std::string bytes = Pattern(9000, 77);
  // The 9,000 bytes run from 500 to 9499: two full windows of 4,000, then 1,000 bytes in a window
  // starting at 8500. That one is loaded first because bytes 9500 to 9999 must survive, and it
  // goes back as the 1,500 bytes up to the file's end.
  ASSERT_TRUE(WriteAt(f, 500, bytes));
  // Two whole windows are overwritten without reading; only the last, partly
  // written one is read first.
  EXPECT_EQ(log.reads, (Transfers{{8500, 4000}}));
  EXPECT_EQ(log.writes, (Transfers{{500, 4000}, {4500, 4000}}));
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(log.writes, (Transfers{{500, 4000}, {4500, 4000}, {8500, 1500}}));
  std::string want = original;
  want.replace(500, bytes.size(), bytes);
  EXPECT_EQ(ReadFileBytes(P("cover.msg")), want);
}

TEST_F(BufferedFileTest, MovingAwayFromACleanWindowWritesNothing) {
  const std::string original = Pattern(9000, 16);
  WriteFileBytes(P("clean.msg"), original);
  TransferLog log;
  ScopedPlatform scoped(log);
  BufferedFile f(kWindow);
  ASSERT_TRUE(f.Open(P("clean.msg"), kOpenReadWriteDenyNone));
  // A window starts at the position read, not at a multiple of its size. This one covers 10 to
  // 4009, so position 20 is served from memory and 8000 needs a new load.
  EXPECT_EQ(ReadAt(f, 10, 5), original.substr(10, 5));
  EXPECT_EQ(ReadAt(f, 20, 5), original.substr(20, 5));  // same window: no read
  EXPECT_EQ(ReadAt(f, 8000, 5), original.substr(8000, 5));
  EXPECT_EQ(log.reads, (Transfers{{10, 4000}, {8000, 4000}}));
  ASSERT_TRUE(f.Close());
  EXPECT_TRUE(log.writes.empty());
}

TEST_F(BufferedFileTest, AClosedObjectTouchesNothing) {
  BufferedFile f(kWindow);
  char buf[4] = {'q', 'q', 'q', 'q'};
  // 77 shows that Read sets the count to 0 even when it refuses, so a caller who uses the count
  // after a failure finds no bytes.
  uint16_t got = 77;
  EXPECT_FALSE(f.Seek(0));
  EXPECT_FALSE(f.Read(buf, 4, got));
  EXPECT_EQ(got, 0);
  EXPECT_FALSE(f.Write("abcd", 4));
  EXPECT_EQ(buf[0], 'q');

  ASSERT_TRUE(f.Open(P("after.tmp"), kOpenReadWriteDenyNone));
  ASSERT_TRUE(f.Close());
  EXPECT_FALSE(f.Write("abcd", 4));
  EXPECT_FALSE(f.Read(buf, 4, got));
  EXPECT_EQ(got, 0);
  EXPECT_EQ(ReadFileBytes(P("after.tmp")), "");
}

TEST_F(BufferedFileTest, AWindowThatCannotBeWrittenBackStaysDirtyAndOpen) {
  // Opened read-only, the file takes no writes: the window keeps them.
  const std::string original = Pattern(100, 11);
  WriteFileBytes(P("ro.msg"), original);
  BufferedFile f(kWindow);
  ASSERT_TRUE(f.Open(P("ro.msg"), kOpenReadDenyNone));
  // The write succeeds because it only fills the window; the failure comes with the write-back.
  // Close then returns false and leaves the object open and dirty, so the bytes are not dropped
  // without notice.
  ASSERT_TRUE(WriteAt(f, 100, "new"));
  EXPECT_FALSE(f.Close());
  EXPECT_TRUE(f.IsOpen);
  EXPECT_TRUE(f.Dirty);
  // Moving elsewhere fails too and keeps the window where it is.
  EXPECT_EQ(f.WindowStart, 100);
  EXPECT_FALSE(f.Seek(5000));
  EXPECT_EQ(f.WindowStart, 100);
  EXPECT_TRUE(f.Dirty);
  EXPECT_EQ(ReadFileBytes(P("ro.msg")), original);
}

TEST_F(BufferedFileTest, AFileCutShortByAnotherProgramEndsTransfersInsteadOfLooping) {
  BufferedFile f(kWindow);
  OpenWith(f, "cut.msg", Pattern(6000, 13));
  // The object was opened when the file held 6,000 bytes, and position 3000 now lies past the real
  // end. The read there ends as a success with no bytes, while the write must report failure.
  WriteFileBytes(P("cut.msg"), Pattern(100, 13));  // same file, now 100 bytes
  bool ok = false;
  EXPECT_EQ(ReadAt(f, 3000, 10, &ok), "");
  EXPECT_TRUE(ok);
  EXPECT_FALSE(WriteAt(f, 3000, "abc"));
}

TEST_F(BufferedFileTest, PositionsAtTheTopOfTheRangeTakeNoWriteAndNeverWrap) {
  const std::string original = Pattern(50, 14);
  const int32_t top = INT32_MAX;
  // From top - 4000, 4,100 bytes would end 100 past INT32_MAX, although the start itself is in
  // range. The data is also longer than a window, so the write must be refused before a first full
  // window reaches the disk.
  const int32_t positions[] = {top, top - 2, top - 4000};
  for (int32_t pos : positions) {
    BufferedFile f(kWindow);
    OpenWith(f, "top.msg", original);
    EXPECT_FALSE(WriteAt(f, pos, Pattern(4100, 15))) << pos;
    EXPECT_EQ(ReadAt(f, pos, 10), "") << pos;
    // Close succeeds only if the refused write left nothing in the window that cannot be written
    // back.
    EXPECT_TRUE(f.Close()) << pos;
    EXPECT_EQ(ReadFileBytes(P("top.msg")), original) << pos;
  }
}

TEST_F(BufferedFileTest, AnObjectWithoutAWindowOpensNothing) {
  // With no buffer to work in, ok() is false, and Open must refuse before it creates the file on
  // disk.
  BufferedFile f(0);
  EXPECT_FALSE(f.ok());
  EXPECT_FALSE(f.Open(P("none.tmp"), kOpenReadWriteDenyNone));
  EXPECT_FALSE(f.IsOpen);
  EXPECT_FALSE(HostFileExists(P("none.tmp")));
}

TEST_F(BufferedFileTest, SmallWindowsGiveTheSameFileContents) {
  // The window rules hold for any window size; a tiny one exercises every
  // boundary many times.
  const std::string original = Pattern(1000, 12);
  const uint16_t sizes[] = {2, 3, 7, 64};
  for (uint16_t size : sizes) {
    BufferedFile f(size);
    OpenWith(f, "small.msg", original);
    std::string want = original;
    // The writes depend on their order: ten bytes at 995 lengthen the file from 1,000 to 1,005,
    // "end" then continues exactly there to 1,008, and the last write goes back to the first byte.
    const std::pair<int32_t, std::string> writes[] = {
        {5, "hello"}, {995, "0123456789"}, {400, Pattern(150, 1)}, {1005, "end"}, {0, "S"}};
    for (const auto& [pos, bytes] : writes) {
      ASSERT_TRUE(WriteAt(f, pos, bytes)) << size << " @" << pos;
      const auto at = static_cast<size_t>(pos);
      if (want.size() < at + bytes.size()) want.resize(at + bytes.size());
      want.replace(at, bytes.size(), bytes);
    }
    // Five bytes more than the file holds are asked for, so the read must also stop at the right
    // place, with the last window still unwritten.
    EXPECT_EQ(ReadAt(f, 0, static_cast<uint16_t>(want.size() + 5)), want) << size;
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(ReadFileBytes(P("small.msg")), want) << size;
  }
}

}  // namespace
}  // namespace vantrel
