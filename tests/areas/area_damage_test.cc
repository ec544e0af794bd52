// What the value-type API makes of messages an area cannot read whole: Read
// fails with the cause, iterations pass over them and name them, and
// nothing blank or short comes back with success. The faults are noted by
// an instrumented MessageBase over each real format (noting_base.h), so
// that the API's side is tested whatever each format notices itself; the
// faults a format notes of its own are tested with the fault platform at
// the end.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "areas/area.h"
#include "areas/area_open.h"
#include "areas/area_shared.h"
#include "areas/noting_base.h"
#include "testkit/fault_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel {
// What a failed comparison of two messages shows.
void PrintTo(const Message& m, std::ostream* os) {
  *os << "message " << m.number << " from \"" << m.from << "\" subject \"" << m.subject << "\", "
      << m.controlLines.size() << " control lines, " << m.lines.size() << " lines";
}
}  // namespace vantrel

namespace vantrel::testing {
namespace {

Message Numbered(int i) {
  Message msg;
  msg.from = "Ada Sender";
  msg.to = "All";
  msg.subject = "Message " + std::to_string(i);
  msg.written = DateTime{2026, 12, 22, 13, 45, 0};
  msg.lines = {"Line one of " + std::to_string(i), "Line two"};
  return msg;
}

class AreaDamageTest : public ::testing::TestWithParam<std::string> {
 protected:
  AreaDamageTest() : scoped_(platform_), cwd_(dir_.path()) {}

  // An area of five messages, numbers_ their numbers, reopened through a
  // NotingBase; noting_ is that object, owned by the area.
  void SetUp() override {
    {
      auto created = Area::Create(Spec());
      ASSERT_TRUE(created.Ok()) << created.GetStatus().ToString();
      for (int i = 1; i <= 5; ++i) {
        auto number = created->Save(Numbered(i));
        ASSERT_TRUE(number.Ok()) << number.GetStatus().ToString();
        numbers_.push_back(*number);
      }
    }
    MessageArea inner;
    ASSERT_TRUE(OpenMessageArea(inner, Spec()));
    auto noting = std::make_unique<NotingBase>(std::move(inner));
    noting_ = noting.get();
    area_ = std::make_unique<Area>(AdoptOpenArea(std::move(noting), Spec()));
  }

  std::string Spec() const { return GetParam() + "mail"; }

  std::vector<std::string> Subjects(MessageRange range) {
    std::vector<std::string> out;
    for (const Message& m : range) out.push_back(m.subject);
    return out;
  }

  TempDir dir_;
  FaultPlatform platform_;
  ScopedPlatform scoped_;
  ScopedCurrentDir cwd_;
  std::vector<int32_t> numbers_;
  NotingBase* noting_ = nullptr;
  std::unique_ptr<Area> area_;
};

struct FaultCase {
  const char* what;
  NotingBase::Where where;
  uint16_t code;
  StatusCode want;
};

const FaultCase kFaultCases[] = {
    {"damage seen in the header", NotingBase::Where::kAtHeader, kMessageDamaged,
     StatusCode::kDamaged},
    {"damage a seek passed over", NotingBase::Where::kPassedOver, kMessageDamaged,
     StatusCode::kDamaged},
    {"a read error in the header", NotingBase::Where::kAtHeader, kDosGeneralFailure,
     StatusCode::kIOError},
    {"a read error a seek passed over", NotingBase::Where::kPassedOver, kDosGeneralFailure,
     StatusCode::kIOError},
};

TEST_P(AreaDamageTest, ReadOfAMessageThatCannotBeReadFailsWithItsCause) {
  for (const FaultCase& c : kFaultCases) {
    SCOPED_TRACE(c.what);
    noting_->faults = {{numbers_[2], {c.code, "header signature", c.where}}};
    const StatusOr<Message> bad = area_->Read(numbers_[2]);
    ASSERT_FALSE(bad.Ok());
    EXPECT_EQ(bad.GetStatus().Code(), c.want) << bad.GetStatus().ToString();
    EXPECT_EQ(bad.GetStatus().Text(), "header signature");
    EXPECT_EQ(bad.GetStatus().AreaCode(), c.code);
    // Its neighbours read whole; what the failed read met is not theirs.
    for (size_t i : {size_t{1}, size_t{3}}) {
      const StatusOr<Message> good = area_->Read(numbers_[i]);
      ASSERT_TRUE(good.Ok()) << good.GetStatus().ToString();
      EXPECT_EQ(good->subject, "Message " + std::to_string(i + 1));
    }
    // A message that is not there stays not found.
    EXPECT_TRUE(area_->Read(numbers_[4] + 1).GetStatus().IsNotFound());
  }
}

TEST_P(AreaDamageTest, IterationsPassOverWhatCannotBeReadAndNameIt) {
  for (const FaultCase& c : kFaultCases) {
    for (bool withText : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (withText ? ", messages" : ", headers"));
      noting_->faults = {{numbers_[1], {c.code, "text past the end", c.where}},
                         {numbers_[4], {c.code, "frame id", c.where}}};
      MessageRange range = withText ? area_->Messages() : area_->Headers();
      std::vector<std::string> subjects;
      std::vector<std::pair<int32_t, std::string>> named;
      for (MessageIterator it = range.begin();; ++it) {
        for (const ReadFault& f : it.Faults()) named.emplace_back(f.number, f.what);
        if (it == std::default_sentinel) break;
        subjects.push_back(it->subject);
        // Never a blank message with success.
        EXPECT_FALSE(it->from.empty());
      }
      EXPECT_EQ(subjects, (std::vector<std::string>{"Message 1", "Message 3", "Message 4"}));
      EXPECT_EQ(named, (std::vector<std::pair<int32_t, std::string>>{
                           {numbers_[1], "text past the end"}, {numbers_[4], "frame id"}}));
      // After the loop, as LevelDB's Iterator::status() tells it: the first.
      EXPECT_EQ(range.status().Code(), c.want);
      EXPECT_EQ(range.status().Text(), "text past the end");
    }
  }
}

TEST_P(AreaDamageTest, AFaultWithoutANumberIsTheMessageBeingRead) {
  noting_->faults = {{numbers_[3], {kMessageDamaged, "subfield length", NotingBase::Where::kAtHeader,
                                    false}}};
  EXPECT_TRUE(area_->Read(numbers_[3]).GetStatus().IsDamaged());
  EXPECT_TRUE(area_->Read(numbers_[2]).Ok());
  MessageRange range = area_->Messages();
  std::vector<int32_t> named;
  std::vector<std::string> subjects;
  for (MessageIterator it = range.begin();; ++it) {
    for (const ReadFault& f : it.Faults()) named.push_back(f.number);
    if (it == std::default_sentinel) break;
    subjects.push_back(it->subject);
  }
  EXPECT_EQ(subjects,
            (std::vector<std::string>{"Message 1", "Message 2", "Message 3", "Message 5"}));
  EXPECT_EQ(named, std::vector<int32_t>{numbers_[3]});
  EXPECT_TRUE(range.status().IsDamaged());
}

TEST_P(AreaDamageTest, AnIterationOverAReadableAreaEndsOk) {
  MessageRange range = area_->Messages();
  EXPECT_EQ(Subjects(range), (std::vector<std::string>{"Message 1", "Message 2", "Message 3",
                                                       "Message 4", "Message 5"}));
  EXPECT_TRUE(range.status().Ok()) << range.status().ToString();
  // A failed Read between two steps is that Read's, not the iteration's.
  noting_->faults = {{numbers_[4], {kMessageDamaged, "header signature",
                                    NotingBase::Where::kAtHeader}}};
  MessageRange again = area_->Messages();
  std::vector<std::string> subjects;
  for (MessageIterator it = again.begin(); it != std::default_sentinel; ++it) {
    subjects.push_back(it->subject);
    if (subjects.size() == 1) {
      ASSERT_FALSE(area_->Read(numbers_[4]).Ok());
    }
    if (subjects.size() == 4) break;
  }
  EXPECT_EQ(subjects.size(), 4u);
  EXPECT_TRUE(again.status().Ok()) << again.status().ToString();
}

// The faults the formats note themselves: a read error injected at each
// read of the files, through the platform test double. A result is then
// the whole message or a failure, never a blank or short message with
// success; an iteration gives only whole messages and tells when it passed
// over one.
class AreaReadFaultTest : public ::testing::TestWithParam<std::string> {
 protected:
  AreaReadFaultTest() : scoped_(platform_), cwd_(dir_.path()) {}

  void SetUp() override {
    auto created = Area::Create(Spec());
    ASSERT_TRUE(created.Ok()) << created.GetStatus().ToString();
    for (int i = 1; i <= 3; ++i) {
      auto number = created->Save(Numbered(i));
      ASSERT_TRUE(number.Ok()) << number.GetStatus().ToString();
      auto read = created->Read(*number);
      ASSERT_TRUE(read.Ok());
      clean_.push_back(*read);
    }
  }

  std::string Spec() const { return GetParam() + "mail"; }

  TempDir dir_;
  FaultPlatform platform_;
  ScopedPlatform scoped_;
  ScopedCurrentDir cwd_;
  std::vector<Message> clean_;
};

TEST_P(AreaReadFaultTest, AReadErrorAtEachReadIsAFailureOrTheWholeMessage) {
  platform_.kinds = kOpRead | kOpOpen | kOpSize;
  platform_.code = kDosGeneralFailure;
  platform_.Reset();
  {
    auto area = Area::Open(Spec());
    ASSERT_TRUE(area.Ok());
    ASSERT_TRUE(area->Read(clean_[1].number).Ok());
  }
  const int operations = platform_.count;
  ASSERT_GT(operations, 0);
  for (int n = 1; n <= operations; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(operations));
    platform_.Reset();
    platform_.failAt = n;
    auto area = Area::Open(Spec());
    if (!area.Ok()) continue;  // the open itself failed, and said so
    const StatusOr<Message> got = area->Read(clean_[1].number);
    platform_.failAt = 0;
    if (got.Ok()) {
      EXPECT_EQ(*got, clean_[1]);
    } else {
      EXPECT_TRUE(got.GetStatus().Code() == StatusCode::kIOError || got.GetStatus().IsDamaged() ||
                  got.GetStatus().IsNotFound())
          << got.GetStatus().ToString();
      if (platform_.fired) {
        EXPECT_FALSE(got.GetStatus().IsNotFound()) << "a read error is no absence";
      }
    }
  }
}

TEST_P(AreaReadFaultTest, AReadErrorDuringAnIterationGivesOnlyWholeMessages) {
  platform_.kinds = kOpRead;
  platform_.code = kDosGeneralFailure;
  auto area = Area::Open(Spec());
  ASSERT_TRUE(area.Ok());
  platform_.Reset();
  for (const Message& m : area->Messages()) EXPECT_FALSE(m.subject.empty());
  const int reads = platform_.count;
  ASSERT_GT(reads, 0);
  for (int n = 1; n <= reads; ++n) {
    SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads));
    auto opened = Area::Open(Spec());
    ASSERT_TRUE(opened.Ok());
    platform_.Reset();
    platform_.failAt = n;
    MessageRange range = opened->Messages();
    size_t given = 0;
    for (const Message& m : range) {
      ++given;
      bool known = false;
      for (const Message& c : clean_) known = known || c == m;
      EXPECT_TRUE(known) << "message " << m.number << " given changed";
    }
    platform_.failAt = 0;
    if (given < clean_.size()) {
      EXPECT_FALSE(range.status().Ok()) << "a message left out unsaid";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, AreaReadFaultTest, ::testing::Values("J", "S", "F"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           return param.param;
                         });

INSTANTIATE_TEST_SUITE_P(EveryFormat, AreaDamageTest, ::testing::Values("J", "S", "F"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           return param.param;
                         });

}  // namespace
}  // namespace vantrel::testing
