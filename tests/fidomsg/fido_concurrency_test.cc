// Several processes saving into one *.MSG directory at once: every message
// is stored exactly once under a number of its own, none is overwritten and
// no temporary file is left; with crashmail tossing into it meanwhile,
// nothing crashmail stored is lost to the savers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <thread>

#include "fido_crashmail.h"
#include "fidomsg/fido_message_base.h"

namespace vantrel::testing {
namespace {

constexpr int kWriters = 6;
constexpr int kSavesEach = 40;

std::string SubjectOf(int writer, int i) { return "W" + std::to_string(writer) + " #" + std::to_string(i); }

// One writer process: its saves, each through a freshly opened area.
[[noreturn]] void Writer(const std::string& dir, int writer) {
  int failures = 0;
  for (int i = 0; i < kSavesEach; ++i) {
    FidoMessageBase area;
    area.SetAreaPath(dir);
    if (area.OpenArea() != 0) {
      ++failures;
      continue;
    }
    area.BeginNewMessage();
    area.SetFromName("Writer " + std::to_string(writer));
    area.SetSubject(SubjectOf(writer, i));
    area.SetLocalFlag(true);
    for (int line = 0; line < 1 + (i % 5) * 40; ++line) area.WriteLine(SubjectOf(writer, i) + " line " + std::to_string(line));
    if (const uint16_t rc = area.SaveMessage(); rc != 0) {
      ++failures;
      fprintf(stderr, "writer %d save %d: %u\n", writer, i, rc);
    }
  }
  ::_exit(failures == 0 ? 0 : 1);
}

struct AreaContents {
  std::map<std::string, int> subjects;  // how often each subject is stored
  int files = 0;
};

// Reads every message of the directory; each one this test's writers saved
// must be whole.
AreaContents ReadArea(const std::string& area) {
  AreaContents out;
  FidoMessageBase reader;
  reader.SetAreaPath(area);
  EXPECT_EQ(reader.OpenArea(), 0);
  for (const auto& e : std::filesystem::directory_iterator(area)) {
    ++out.files;
    // No temporary file is left, and every file is a message file.
    EXPECT_TRUE(FidoNumberOfName(e.path().filename()).has_value()) << e.path();
  }
  EXPECT_EQ(reader.CountMessages(), out.files);
  for (reader.SeekFrom(1); reader.PositionValid(); reader.SeekNext()) {
    reader.ReadHeader();
    const std::string subject = reader.GetSubject();
    ++out.subjects[subject];
    if (subject.rfind("Uplink", 0) == 0) continue;
    int lines = 0;
    while (!reader.AtTextEnd()) {
      const std::string line = reader.ReadLine(200);
      if (reader.AtTextEnd() && line.empty()) break;
      EXPECT_EQ(line, subject + " line " + std::to_string(lines));
      ++lines;
    }
    const int i = std::stoi(subject.substr(subject.find('#') + 1));
    EXPECT_EQ(lines, 1 + (i % 5) * 40) << subject;
  }
  return out;
}

std::vector<pid_t> StartWriters(const std::string& area) {
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    if (pid == 0) Writer(area, w);
    children.push_back(pid);
  }
  return children;
}

void AwaitWriters(const std::vector<pid_t>& children) {
  for (pid_t pid : children) {
    int st = 0;
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);  // every save answered 0
  }
}

TEST(FidoConcurrencyTest, ParallelSaversStoreEveryMessageOnce) {
  TempDir dir;
  const std::string area = dir.Join("netmail");
  std::filesystem::create_directories(area);
  AwaitWriters(StartWriters(area));
  const AreaContents got = ReadArea(area);
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kSavesEach; ++i) EXPECT_EQ(got.subjects.count(SubjectOf(w, i)), 1u) << SubjectOf(w, i);
  }
  EXPECT_EQ(got.files, kWriters * kSavesEach);
}

TEST(FidoConcurrencyTest, SaversNeverOverwriteWhatATosserStoresMeanwhile) {
  TempDir dir;
  MsgCrashmail setup(dir);
  const std::string crashmail = FindProgram("crashmail");
  if (crashmail.empty()) GTEST_SKIP() << "crashmail is not installed";
  const std::vector<pid_t> children = StartWriters(setup.echoDir());
  std::vector<TossedMessage> tossed;
  for (int p = 0; p < 3; ++p) {
    std::vector<TossedMessage> batch = EchomailBatch(1 + 10 * p, 10);
    EXPECT_EQ(setup.Toss(crashmail, batch, "0000000" + std::to_string(p + 1) + ".pkt"), "");
    tossed.insert(tossed.end(), batch.begin(), batch.end());
  }
  AwaitWriters(children);
  const AreaContents got = ReadArea(setup.echoDir());
  for (const TossedMessage& t : tossed) EXPECT_EQ(got.subjects.count(t.packed.subject), 1u) << t.packed.subject;
  // crashmail reads the directory once per run and then creates its
  // numbers by truncating whatever has that name: a message saved during
  // its run can be lost to it, one per message it tosses at most. Ours
  // are each stored once, under a number no other file had.
  int ours = 0;
  for (const auto& [subject, count] : got.subjects) {
    EXPECT_EQ(count, 1) << subject;
    if (subject.rfind("W", 0) == 0) ++ours;
  }
  EXPECT_GE(ours, kWriters * kSavesEach - static_cast<int>(tossed.size()));
  EXPECT_EQ(got.files, ours + static_cast<int>(tossed.size()));
}

TEST(FidoConcurrencyTest, ParallelLastReadWritersKeepEveryEntry) {
  // Each process stores the entries of its own users, the file growing
  // under all of them at once.
  TempDir dir;
  const std::string area = dir.Join("netmail");
  std::filesystem::create_directories(area);
  constexpr int kUsersEach = 60;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      FidoMessageBase lastRead;
      lastRead.SetAreaPath(area);
      int failures = 0;
      for (int u = 0; u < kUsersEach; ++u) {
        lastRead.SetLastRead(u * kWriters + w, 1000 + u * kWriters + w);
        if (lastRead.LastStatus() != 0) ++failures;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  AwaitWriters(children);
  FidoMessageBase reader;
  reader.SetAreaPath(area);
  for (int user = 0; user < kUsersEach * kWriters; ++user) EXPECT_EQ(reader.GetLastRead(user), 1000 + user) << user;
  EXPECT_EQ(ReadFileBytes(area + "/lastread").size(), 2u * kUsersEach * kWriters);
}

}  // namespace
}  // namespace vantrel::testing
