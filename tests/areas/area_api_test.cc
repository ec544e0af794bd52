// The value-type area API, run over every format this build can open: a
// format joins the tests as soon as its type letter selects a class.
#include "areas/area.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "areas/area_formats.h"
#include "areas/area_open.h"
#include "testkit/fault_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

bool FormatAvailable(const std::string& letter) {
  MessageArea probe;
  if (!MakeMessageArea(probe, letter + "probe")) return false;
  DisposeMessageArea(probe);
  return true;
}

// A message every format can hold: names and subject within the smallest
// fields, flags every format keeps, a time on the minute.
Message Sample(const std::string& subject) {
  Message msg;
  msg.from = "Ada Sender";
  msg.to = "Bob Reader";
  msg.subject = subject;
  msg.orig = NetAddress{2, 250, 12, 0};
  msg.dest = NetAddress{2, 250, 40, 3};
  msg.written = DateTime{2026, 12, 22, 13, 45, 0};
  msg.flags = Flags{Flag::kLocal, Flag::kPrivate, Flag::kCrash, Flag::kKillSent};
  msg.kind = MailKind::kNet;
  msg.controlLines = {"MSGID: 2:250/12 5f3a01c2", "PID: Vantrel 3.0"};
  msg.lines = {"First line.", "", std::string(300, 'x') + " after a long run", "Last line."};
  return msg;
}

// Every line of `want` appears in `have`, in the same order; a format may
// add control lines of its own (INTL, FMPT for a netmail message).
bool InOrder(const std::vector<std::string>& want, const std::vector<std::string>& have) {
  size_t at = 0;
  for (const std::string& line : have) {
    if (at < want.size() && line == want[at]) ++at;
  }
  return at == want.size();
}

class AreaApiTest : public ::testing::TestWithParam<std::string> {
 protected:
  AreaApiTest() : scoped_(platform_), cwd_(dir_.path()) {}

  void SetUp() override {
    if (!FormatAvailable(GetParam())) GTEST_SKIP() << "no format with the letter " << GetParam();
  }

  std::string Spec(const std::string& name) const { return GetParam() + name; }

  TempDir dir_;
  FaultPlatform platform_;
  ScopedPlatform scoped_;
  ScopedCurrentDir cwd_;
};

TEST_P(AreaApiTest, ASavedMessageReadsBackWhole) {
  auto created = Area::Create(Spec("mail"));
  ASSERT_TRUE(created.Ok()) << created.GetStatus().ToString();
  Area area = std::move(created).Value();
  const Message sent = Sample("Round trip");
  auto number = area.Save(sent);
  ASSERT_TRUE(number.Ok()) << number.GetStatus().ToString();
  ASSERT_TRUE(area.Close().Ok());

  // A fresh open sees what the files hold, not what the object kept.
  auto opened = Area::Open(Spec("mail"));
  ASSERT_TRUE(opened.Ok()) << opened.GetStatus().ToString();
  auto got = opened->Read(*number);
  ASSERT_TRUE(got.Ok()) << got.GetStatus().ToString();
  EXPECT_EQ(got->number, *number);
  EXPECT_EQ(got->from, sent.from);
  EXPECT_EQ(got->to, sent.to);
  EXPECT_EQ(got->subject, sent.subject);
  EXPECT_EQ(got->orig, sent.orig);
  EXPECT_EQ(got->dest, sent.dest);
  EXPECT_EQ(got->written, sent.written);
  for (Flag flag : kAllFlags) {
    EXPECT_EQ(got->flags.Has(flag), sent.flags.Has(flag)) << FlagName(flag);
  }
  EXPECT_TRUE(InOrder(sent.controlLines, got->controlLines));
  // Lines come back unwrapped and uncut, the empty one included.
  EXPECT_EQ(got->lines, sent.lines);
  // The kind comes back where the format records it (JAM) or the message
  // shows it: *.MSG wrote the INTL line of this netmail between zones.
  bool showsNetmail = false;
  for (const std::string& line : got->controlLines) {
    showsNetmail = showsNetmail || line.rfind("INTL ", 0) == 0;
  }
  const bool keepsKind = FindAreaFormat(GetParam()[0])->keepsMailKind;
  EXPECT_EQ(got->kind, keepsKind || showsNetmail ? std::optional(MailKind::kNet) : std::nullopt);
  EXPECT_EQ(MessageLosses(sent, *got), std::vector<std::string>{});
}

TEST_P(AreaApiTest, WhatTheFormatCannotHoldIsNamed) {
  auto area = Area::Create(Spec("small"));
  ASSERT_TRUE(area.Ok()) << area.GetStatus().ToString();
  Message sent = Sample("Limits");
  // Longer than any format's name field.
  sent.from = std::string(120, 'n');
  auto number = area->Save(sent);
  ASSERT_TRUE(number.Ok()) << number.GetStatus().ToString();
  auto got = area->Read(*number);
  ASSERT_TRUE(got.Ok());
  const std::vector<std::string> losses = MessageLosses(sent, *got);
  ASSERT_FALSE(losses.empty());
  EXPECT_EQ(losses[0], "from cut to " + std::to_string(got->from.size()) + " characters");
  EXPECT_LT(got->from.size(), sent.from.size());
}

TEST_P(AreaApiTest, IterationGoesInOrderPastDeletedMessages) {
  auto area = Area::Create(Spec("echo"));
  ASSERT_TRUE(area.Ok()) << area.GetStatus().ToString();
  std::vector<int32_t> numbers;
  for (int i = 1; i <= 5; ++i) {
    auto number = area->Save(Sample("Message " + std::to_string(i)));
    ASSERT_TRUE(number.Ok()) << number.GetStatus().ToString();
    numbers.push_back(*number);
  }
  ASSERT_TRUE(area->Delete(numbers[1]).Ok());
  ASSERT_TRUE(area->Delete(numbers[3]).Ok());

  struct Case {
    const char* what;
    int32_t from;
    bool withText;
    std::vector<std::string> subjects;
  };
  const Case cases[] = {
      {"all", 1, true, {"Message 1", "Message 3", "Message 5"}},
      {"headers", 1, false, {"Message 1", "Message 3", "Message 5"}},
      {"from the second", numbers[1], true, {"Message 3", "Message 5"}},
      {"past the end", numbers[4] + 1, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> subjects;
    for (const Message& msg : c.withText ? area->Messages(c.from) : area->Headers(c.from)) {
      subjects.push_back(msg.subject);
      EXPECT_EQ(msg.lines.empty(), !c.withText);
      // Another operation between two steps does not lose the place.
      ASSERT_TRUE(area->Read(numbers[0]).Ok());
    }
    EXPECT_EQ(subjects, c.subjects);
  }
  EXPECT_EQ(area->Count(), 3);
  EXPECT_TRUE(area->Read(numbers[1]).GetStatus().IsNotFound());
  EXPECT_TRUE(area->Delete(numbers[1]).IsNotFound());
  EXPECT_TRUE(area->Read(numbers[4] + 1).GetStatus().IsNotFound());
}

TEST_P(AreaApiTest, AnIterationKeepsItsAreaOpen) {
  {
    auto area = Area::Create(Spec("kept"));
    ASSERT_TRUE(area.Ok()) << area.GetStatus().ToString();
    for (const char* subject : {"One", "Two", "Three"}) ASSERT_TRUE(area->Save(Sample(subject)).Ok());
  }
  // The StatusOr<Area> dies before the loop runs; the range holds the area.
  std::vector<std::string> subjects;
  for (const Message& m : Area::Open(Spec("kept"))->Messages()) subjects.push_back(m.subject);
  EXPECT_EQ(subjects, (std::vector<std::string>{"One", "Two", "Three"}));

  // A range, and an iterator taken from it, outlive the Area they came from.
  std::optional<MessageRange> range;
  {
    auto area = Area::Open(Spec("kept"));
    ASSERT_TRUE(area.Ok());
    range.emplace(area->Headers());
  }
  MessageIterator it = range->begin();
  range.reset();
  subjects.clear();
  for (; it != std::default_sentinel; ++it) subjects.push_back(it->subject);
  EXPECT_EQ(subjects, (std::vector<std::string>{"One", "Two", "Three"}));

  // Closing the area ends its iterations.
  auto area = Area::Open(Spec("kept"));
  ASSERT_TRUE(area.Ok());
  subjects.clear();
  for (const Message& m : area->Messages()) {
    subjects.push_back(m.subject);
    ASSERT_TRUE(area->Close().Ok());
  }
  EXPECT_EQ(subjects, std::vector<std::string>{"One"});
}

TEST_P(AreaApiTest, TheKindComesBackWhereTheFormatKeepsIt) {
  auto area = Area::Create(Spec("kinds"));
  ASSERT_TRUE(area.Ok()) << area.GetStatus().ToString();
  const bool keeps = FindAreaFormat(GetParam()[0])->keepsMailKind;
  for (MailKind kind : {MailKind::kLocal, MailKind::kEcho, MailKind::kNet}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Message msg = Sample("Kind");
    msg.kind = kind;
    // In zone 1 and without points: no format writes address lines.
    msg.orig = NetAddress{1, 250, 12, 0};
    msg.dest = NetAddress{1, 250, 14, 0};
    auto number = area->Save(msg);
    ASSERT_TRUE(number.Ok()) << number.GetStatus().ToString();
    auto got = area->Read(*number);
    ASSERT_TRUE(got.Ok()) << got.GetStatus().ToString();
    EXPECT_EQ(got->kind, keeps ? std::optional(kind) : std::nullopt);
    // The headers of a listing carry it too.
    for (const Message& h : area->Headers(*number)) {
      EXPECT_EQ(h.kind, keeps ? std::optional(kind) : std::nullopt);
      break;
    }
  }
  // A netmail shows itself by its address lines where the format keeps no kind.
  Message shown = Sample("Shown");
  shown.kind = MailKind::kLocal;
  shown.controlLines.push_back("INTL 1:100/5 2:250/12");
  auto number = area->Save(shown);
  ASSERT_TRUE(number.Ok()) << number.GetStatus().ToString();
  auto got = area->Read(*number);
  ASSERT_TRUE(got.Ok());
  EXPECT_EQ(got->kind, keeps ? MailKind::kLocal : MailKind::kNet);
}

TEST_P(AreaApiTest, LastReadIsKeptPerUser) {
  auto area = Area::Create(Spec("lr"));
  ASSERT_TRUE(area.Ok()) << area.GetStatus().ToString();
  auto number = area->Save(Sample("Read me"));
  ASSERT_TRUE(number.Ok());
  EXPECT_EQ(area->LastRead(7), 0);
  ASSERT_TRUE(area->SetLastRead(7, *number).Ok());
  ASSERT_TRUE(area->Close().Ok());
  auto opened = Area::Open(Spec("lr"));
  ASSERT_TRUE(opened.Ok());
  EXPECT_EQ(opened->LastRead(7), *number);
  EXPECT_EQ(opened->LastRead(8), 0);
}

TEST_P(AreaApiTest, RefusalsNameTheirCause) {
  {
    auto first = Area::Create(Spec("kept"));
    ASSERT_TRUE(first.Ok());
    ASSERT_TRUE(first->Save(Sample("Keep me")).Ok());
  }
  Message endsEarly = Sample("Bad");
  endsEarly.lines.push_back("two\rlines");
  Message badControl = Sample("Bad");
  badControl.controlLines.push_back("TZUTC: 0100\r");
  Message tooLate = Sample("Bad");
  tooLate.written = DateTime{2080, 1, 1, 0, 0, 0};
  Message noMonth = Sample("Bad");
  noMonth.written = DateTime{2026, 0, 1, 0, 0, 0};
  // A NUL would end the line early for every reader, a leading character 1
  // would make a text line a control line.
  Message nulInText = Sample("Bad");
  nulInText.lines[1] = std::string("before\0after", 12);
  Message controlInText = Sample("Bad");
  controlInText.lines[2] = "\x01MSGID: 1:2/3 4";
  Message nulInControl = Sample("Bad");
  nulInControl.controlLines[0] = std::string("PID: x\0y", 9);

  struct Case {
    const char* what;
    StatusCode want;
    Status got;
  };
  auto kept = Area::Open(Spec("kept"));
  ASSERT_TRUE(kept.Ok());
  const Case cases[] = {
      {"missing area", StatusCode::kNotFound, Area::Open(Spec("missing")).GetStatus()},
      {"existing area", StatusCode::kAlreadyExists, Area::Create(Spec("kept")).GetStatus()},
      {"empty spec", StatusCode::kInvalidArgument, Area::Open("").GetStatus()},
      {"letter alone", StatusCode::kInvalidArgument, Area::Open(GetParam()).GetStatus()},
      {"unknown letter", StatusCode::kInvalidArgument, Area::Open("Xkept").GetStatus()},
      {"path too long", StatusCode::kInvalidArgument,
       Area::Create(Spec(std::string(AreaPathLimit(GetParam()[0]) + 1, 'a'))).GetStatus()},
      {"line end in a line", StatusCode::kInvalidArgument, kept->Save(endsEarly).GetStatus()},
      {"line end in a control line", StatusCode::kInvalidArgument,
       kept->Save(badControl).GetStatus()},
      {"year past 2079", StatusCode::kInvalidArgument, kept->Save(tooLate).GetStatus()},
      {"month 0", StatusCode::kInvalidArgument, kept->Save(noMonth).GetStatus()},
      {"NUL in a text line", StatusCode::kInvalidArgument, kept->Save(nulInText).GetStatus()},
      {"text line starting with 1", StatusCode::kInvalidArgument,
       kept->Save(controlInText).GetStatus()},
      {"NUL in a control line", StatusCode::kInvalidArgument,
       kept->Save(nulInControl).GetStatus()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got.Code(), c.want) << c.got.ToString();
    EXPECT_FALSE(c.got.Text().empty());
  }
  // The refusals of a line name it.
  EXPECT_EQ(kept->Save(nulInText).GetStatus().Text(), "text line 2 holds a NUL");
  EXPECT_EQ(kept->Save(controlInText).GetStatus().Text(),
            "text line 3 starts with the control-line character 1");
  EXPECT_EQ(kept->Save(nulInControl).GetStatus().Text(), "control line 1 holds a NUL");
  // The existing area kept its message; no refused message was stored.
  EXPECT_EQ(kept->Count(), 1);
  // Opening did not create the missing area.
  EXPECT_TRUE(Area::Open(Spec("missing")).GetStatus().IsNotFound());
  ASSERT_TRUE(kept->Close().Ok());
  EXPECT_EQ(kept->Save(Sample("Closed")).GetStatus().Code(), StatusCode::kInvalidArgument);
}

TEST_P(AreaApiTest, AFailedWriteIsAFailedSave) {
  auto area = Area::Create(Spec("faults"));
  ASSERT_TRUE(area.Ok());
  ASSERT_TRUE(area->Save(Sample("Before")).Ok());
  platform_.kinds = kOpWrite;
  platform_.Reset();
  ASSERT_TRUE(area->Save(Sample("Counting")).Ok());
  const int writes = platform_.count;
  ASSERT_GT(writes, 0);
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    const int32_t before = area->Count();
    platform_.Reset();
    platform_.failAt = n;
    auto saved = area->Save(Sample("Faulty"));
    platform_.failAt = 0;
    if (!platform_.fired) continue;
    // The result and the area agree: a failure stored nothing countable, a
    // success (a write whose failure the format could undo) stored one.
    if (saved.Ok()) {
      EXPECT_EQ(area->Count(), before + 1);
    } else {
      EXPECT_EQ(saved.GetStatus().Code(), StatusCode::kIOError);
      EXPECT_NE(saved.GetStatus().AreaCode(), 0);
      EXPECT_EQ(area->Count(), before);
    }
  }
}

// A Squish area written by another implementation, with control information
// in the frames' control areas: it comes back before the text's own lines.
TEST(AreaApiForeignTest, SquishControlInformationComesWithTheMessage) {
  if (!FormatAvailable("S")) GTEST_SKIP() << "no Squish format in this build";
  const std::string data = VANTREL_SQUISH_DATA;
  TempDir dir;
  FakePlatform platform;
  ScopedPlatform scoped(platform);
  for (const char* ext : {".sqd", ".sqi"}) {
    WriteFileBytes(dir.Join(std::string("mixed") + ext), ReadFileBytes(data + "mixed" + ext));
  }
  auto area = Area::Open("S" + dir.Join("mixed"));
  ASSERT_TRUE(area.Ok()) << area.GetStatus().ToString();
  auto msg = area->Read(1);
  ASSERT_TRUE(msg.Ok()) << msg.GetStatus().ToString();
  EXPECT_EQ(msg->from, "Vantrel Stats");
  EXPECT_EQ(msg->orig, (NetAddress{2, 250, 12, 0}));
  EXPECT_EQ(msg->controlLines,
            (std::vector<std::string>{"MSGID: 2:250/12 5a1b0001", "PID: check 1", "TZUTC: 0100"}));
  ASSERT_EQ(msg->lines.size(), 5u);
  EXPECT_EQ(msg->lines[0], "Calls received   :  12");
  EXPECT_EQ(msg->lines[2], "");
  EXPECT_EQ(msg->lines[4], " * Origin: fixture (2:250/12)");
  EXPECT_EQ(msg->written, (DateTime{2026, 12, 21, 23, 59, 58}));
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, AreaApiTest, ::testing::Values("J", "S", "F"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           return param.param;
                         });

}  // namespace
}  // namespace vantrel::testing
