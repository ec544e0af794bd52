// The loop of vantrel-area copy over a source whose messages cannot all be
// read: the copy stops at the first with how far it got, or with
// skipDamaged passes over each one, naming it. The faults are noted by an
// instrumented MessageBase (areas/noting_base.h) over a real JAM area.
#include "area/copy_command.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "areas/area_open.h"
#include "areas/area_shared.h"
#include "areas/noting_base.h"
#include "testkit/fake_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

using area_tool::CopyMessages;
using area_tool::CopyRun;

// Each test starts with a four-message JAM source wrapped in a NotingBase, an empty Squish target,
// and a CopyRun whose callbacks turn statuses, faults and steps into text the tests can compare.
class CopyCommandTest : public ::testing::Test {
 protected:
  CopyCommandTest() : scoped_(platform_), cwd_(dir_.path()) {}

  void SetUp() override {
    {
      // The name is relative, so the area lands in the temporary directory that cwd_ has already
      // entered. The inner block destroys this Area before the source is opened again below.
      auto created = Area::Create("Jsource");
      ASSERT_TRUE(created.Ok()) << created.GetStatus().ToString();
      for (int i = 1; i <= 4; ++i) {
        Message msg;
        msg.from = "Sender";
        msg.to = "All";
        msg.subject = "Message " + std::to_string(i);
        msg.lines = {"text"};
        ASSERT_TRUE(created->Save(msg).Ok());
      }
    }
    MessageArea inner;
    ASSERT_TRUE(OpenMessageArea(inner, "Jsource"));
    auto noting = std::make_unique<NotingBase>(std::move(inner));
    // Ownership moves into source_ on the next line; this plain pointer lets a test set faults
    // later and is valid only while source_ lives.
    noting_ = noting.get();
    source_ = std::make_unique<Area>(AdoptOpenArea(std::move(noting), "Jsource"));
    auto target = Area::Create("Starget");
    ASSERT_TRUE(target.Ok()) << target.GetStatus().ToString();
    target_ = std::make_unique<Area>(std::move(target).Value());
    run_.cause = [](const Status& s) { return s.ToString(); };
    // The text in f.what is the string a test puts in its fault entry, which is how "header
    // signature" reaches the expected error output.
    run_.fault = [](const ReadFault& f) { return "damaged (" + f.what + ")"; };
    run_.step = [this](int64_t done, int64_t total) {
      steps_ += std::to_string(done) + "/" + std::to_string(total) + " ";
    };
  }

  // The order of these members matters: cwd_ needs dir_ and scoped_ needs platform_. Destruction
  // runs backwards, so the areas go first, then the old current directory returns before dir_ is
  // deleted.
  TempDir dir_;
  FakePlatform platform_;
  ScopedPlatform scoped_;
  ScopedCurrentDir cwd_;
  NotingBase* noting_ = nullptr;
  std::unique_ptr<Area> source_;
  std::unique_ptr<Area> target_;
  CopyRun run_;
  std::string steps_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(CopyCommandTest, ADamagedMessageStopsTheCopyWithHowFarItGot) {
  for (NotingBase::Where where : {NotingBase::Where::kAtHeader, NotingBase::Where::kPassedOver}) {
    SCOPED_TRACE(where == NotingBase::Where::kAtHeader ? "at the header" : "passed over");
    // Faults are keyed by message number, so only message 2 is damaged; where changes between the
    // rounds, and the outcome must not.
    noting_->faults = {{2, {kMessageDamaged, "header signature", where}}};
    out_.str("");
    err_.str("");
    // A new area for each round, since a target holding the first round's message would spoil the
    // count of 1 below.
    auto target = Area::Create(where == NotingBase::Where::kAtHeader ? "Sfirst" : "Ssecond");
    ASSERT_TRUE(target.Ok());
    *target_ = std::move(target).Value();
    EXPECT_FALSE(CopyMessages(*source_, *target_, out_, err_, run_));
    // Message 1 was copied before the fault at message 2, hence 1 of 4, and no summary goes to
    // standard output.
    EXPECT_EQ(err_.str(),
              "vantrel-area: copied 1 of 4; stopped at message 2: damaged (header signature)\n");
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(target_->Count(), 1);
  }
}

TEST_F(CopyCommandTest, SkipDamagedNamesEachMessageAndCopiesTheRest) {
  // Both ways of noting a fault are mixed in one run, and message 4 is the last, so a fault at the
  // very end must be noticed too.
  noting_->faults = {{2, {kMessageDamaged, "header signature", NotingBase::Where::kPassedOver}},
                     {4, {kMessageDamaged, "text past the end", NotingBase::Where::kAtHeader}}};
  run_.skipDamaged = true;
  // Skipping still makes the result false, although the copy runs to the end: messages were left
  // out.
  EXPECT_FALSE(CopyMessages(*source_, *target_, out_, err_, run_));
  EXPECT_EQ(err_.str(),
            "vantrel-area: message 2: damaged (header signature); skipped\n"
            "vantrel-area: message 4: damaged (text past the end); skipped\n"
            "vantrel-area: 2 damaged messages not copied; vantrel-area check Jsource\n");
  EXPECT_EQ(out_.str(), "copied 2 of 4 messages\n");
  EXPECT_EQ(target_->Count(), 2);
  std::vector<std::string> subjects;
  for (const Message& m : target_->Messages()) subjects.push_back(m.subject);
  EXPECT_EQ(subjects, (std::vector<std::string>{"Message 1", "Message 3"}));
  // The place for a progress line hears of every message, damaged or not.
  EXPECT_EQ(steps_, "1/4 3/4 ");
}

// With no faults set, the same wrapped source must copy cleanly, which shows that the failures
// above come from the injected faults and not from the wrapper.
TEST_F(CopyCommandTest, AReadableSourceIsCopiedWhole) {
  EXPECT_TRUE(CopyMessages(*source_, *target_, out_, err_, run_));
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(out_.str(), "copied 4 of 4 messages\n");
  EXPECT_EQ(steps_, "1/4 2/4 3/4 4/4 ");
}

}  // namespace
}  // namespace vantrel::testing
