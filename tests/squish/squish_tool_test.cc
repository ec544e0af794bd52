// vantrel-area over Squish areas, run as a sysop runs it: the area's limits
// on create, trimming on post, control information in the read view, a body
// that would be cut refused, a path that does not fit refused, and a pack
// stopped halfway told and mended by check.
#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "areas/area_purge.h"
#include "squish_test_area.h"
#include "testkit/fault_platform.h"
#include "testkit/process.h"

namespace vantrel::testing {
namespace {

using Json = nlohmann::json;

// n characters x, then the tail.
std::string Body(size_t n, const char* tail) {
  // The tail decides how the body ends, so a test can place a line end, or one character too many,
  // exactly at a size limit.
  std::string body(n, 'x');
  body += tail;
  return body;
}

class SquishToolTest : public ::testing::Test {
 protected:
  // The members are set up in declaration order before this body runs, so t already has its base
  // path and spec becomes the letter S followed directly by that path.
  SquishToolTest() { spec += t.base(); }

  SquishTestArea t;
  std::string spec = "S";

  // Runs the built program as a separate process, so only the area's files carry over from one
  // call to the next.
  ProcessResult Tool(const std::vector<std::string>& args, const std::string& input = "") {
    return RunBuilt("vantrel-area", args, t.dir.path(), input);
  }
  // Returns the number the tool prints for the stored message. atoi gives 0 when the output starts
  // with no number, and the callers that compare the result expect 1 or more. A bad exit code is
  // recorded without ending the test.
  int Post(const std::string& subject, const std::string& body) {
    const ProcessResult r = Tool({"post", spec, "--from", "Stats", "--to", "All", "--subject",
                                  subject, "--kludge", "MSGID: 2:250/12 1"},
                                 body);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return std::atoi(r.out.c_str());
  }
};

TEST_F(SquishToolTest, CreateSetsTheLimitsAndPostsAreTrimmed) {
  const ProcessResult created = Tool({"create", spec, "--max-msgs", "3", "--keep-days", "14"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  EXPECT_EQ(t.BaseHeader().maxMessages, 3u);
  EXPECT_EQ(t.BaseHeader().keepDays, 14u);
  EXPECT_EQ(Tool({"create", spec}).exitCode, 1);  // never over an existing area
  // With a limit of three, the fourth and fifth posts push out messages 1 and 2. Numbers are not
  // given out again, so the fifth post still returns 5 and the list then starts at 3.
  for (int i = 1; i <= 5; ++i) {
    std::string subject = "S";
    subject += std::to_string(i);
    EXPECT_EQ(Post(subject, "Body\n"), i);
  }
  const ProcessResult count = Tool({"count", spec});
  EXPECT_EQ(count.out, "3\n");
  const Json list = Json::parse(Tool({"list", "--json", spec}).out);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["number"], 3);
  EXPECT_EQ(list[2]["subject"], "S5");
  const Json read = Json::parse(Tool({"read", "--json", spec, "5"}).out);
  EXPECT_EQ(read["lines"], (Json{"\u0001MSGID: 2:250/12 1", "Body", ""}));
  EXPECT_FALSE(read.contains("control"));  // this class keeps control lines in the text
  // Messages 3 and 5 remain. The lastread call with two numbers stores 5 under 7, and the call
  // with one number reads it back.
  EXPECT_EQ(Tool({"delete", spec, "4"}).exitCode, 0);
  EXPECT_EQ(Tool({"count", spec}).out, "2\n");
  EXPECT_EQ(Tool({"lastread", spec, "7", "5"}).exitCode, 0);
  EXPECT_EQ(Tool({"lastread", spec, "7"}).out, "5\n");
}

TEST_F(SquishToolTest, ControlInformationOfAnotherProgramIsShown) {
  for (const char* ext : {".sqd", ".sqi"})
    WriteFileBytes(t.File(ext), ReadFileBytes(std::string(VANTREL_SQUISH_DATA) + "mixed" + ext));
  const ProcessResult r = Tool({"read", "--json", spec, "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json read = Json::parse(r.out);
  EXPECT_EQ(read["control"], (Json{"MSGID: 1:100/5.7 0badcafe", "REPLY: 2:250/12 5a1b0001"}));
  EXPECT_EQ(read["lines"], (Json{"Thanks.", "Bye", ""}));
  const ProcessResult text = Tool({"read", spec, "2"});
  EXPECT_NE(text.out.find("Control: MSGID: 1:100/5.7 0badcafe\n"), std::string::npos) << text.out;
}

TEST_F(SquishToolTest, ABodyThatWouldBeCutIsRefused) {
  ASSERT_EQ(Tool({"create", spec}).exitCode, 0);
  // 33,980 characters x, the y with its line end and the 19 of the control line make 34,001, one
  // over the limit. Without the y the same post comes to exactly 34,000.
  const std::string before = t.Snapshot();
  // The control line and its CR take 19 characters of the 34,000.
  const ProcessResult cut = Tool({"post", spec, "--from", "a", "--to", "b", "--subject", "c",
                                  "--kludge", "MSGID: 2:250/12 1"},
                                 Body(34000 - 19 - 1, "y\n"));
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_NE(cut.err.find("longer than a Squish message holds"), std::string::npos) << cut.err;
  EXPECT_TRUE(t.Snapshot() == before);
  // Exactly full is stored whole.
  EXPECT_EQ(Post("full", Body(34000 - 19 - 1, "\n")), 1);
}

TEST_F(SquishToolTest, APathThatDoesNotFitIsRefused) {
  std::string tooLong = "S";
  // The 80 letters alone reach the limit, so the path is over it however short the temporary
  // directory's name is.
  tooLong += t.dir.path();
  tooLong += '/';
  tooLong.append(80, 'a');
  const ProcessResult r = Tool({"create", tooLong});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("longer than 80"), std::string::npos) << r.err;
}

TEST_F(SquishToolTest, APackStoppedHalfwayIsToldAndMendedByCheck) {
  ASSERT_EQ(Tool({"create", spec}).exitCode, 0);
  for (int i = 1; i <= 6; ++i) Post("S" + std::to_string(i), Body(size_t(i) * 40, "\n"));
  ASSERT_EQ(Tool({"delete", spec, "2"}).exitCode, 0);
  const std::string listed = Tool({"list", "--json", spec}).out;
  // The power goes between putting the first index in place and the data
  // file that goes with it.
  const pid_t pid = fork();
  // The pack runs in a forked child because the fault kills its whole process. A pack that got
  // through would leave by _exit, and WIFSIGNALED would then be false. _exit also keeps the child
  // from running the cleanup that belongs to the parent.
  if (pid == 0) {
    FaultPlatform fault;
    fault.kinds = kOpRename;
    fault.failAt = 2;
    fault.action = FaultAction::kKill;
    ScopedPlatform scoped(fault);
    _exit(PackArea(spec, false).status.Ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));

  const ProcessResult found = Tool({"check", spec});
  EXPECT_EQ(found.exitCode, 1);
  EXPECT_EQ(found.out.rfind("a pack was stopped before its end: 5 messages stand twice, ", 0), 0u)
      << found.out;
  EXPECT_NE(found.out.find("check --repair keeps one copy of each"), std::string::npos);
  const ProcessResult repaired = Tool({"check", "--repair", spec});
  EXPECT_EQ(repaired.exitCode, 0) << repaired.out;
  // The base header takes the first 256 bytes, so the frame made free is the first one in the
  // file.
  EXPECT_NE(repaired.out.find("repaired: frame at 256, a second copy of message 1 left by a pack "
                              "stopped before its end, made free\n"),
            std::string::npos)
      << repaired.out;
  EXPECT_NE(repaired.out.find("is clean\n"), std::string::npos);
  EXPECT_EQ(Tool({"list", "--json", spec}).out, listed);
  EXPECT_EQ(Tool({"check", spec}).exitCode, 0);
}

}  // namespace
}  // namespace vantrel::testing
