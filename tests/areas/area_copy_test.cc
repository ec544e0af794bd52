// The copy rules: a message read from one area saved into another, with
// what the target writes of its own left to it, the kind kept or settled,
// reply links renumbered, and what was lost told.
#include "areas/area_copy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testkit/fake_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {
namespace {

// Kind, addresses, flags and reply link stay at their defaults, so a case sets just the ones it is
// about. The MSGID line is there from the start; a test that appends control lines keeps it.
Message Plain(const std::string& subject) {
  Message msg;
  msg.from = "Ada Sender";
  msg.to = "Bob Reader";
  msg.subject = subject;
  msg.written = DateTime{2026, 12, 22, 13, 45, 0};
  msg.controlLines = {"MSGID: 2:250/12 5f3a01c2"};
  msg.lines = {"Text."};
  return msg;
}

// The order of settling, as the table fixes it: the source's own kind wins, then the option, then
// signs in the message itself (an INTL line or a destination with a node or point), and with none
// of these the kind stays unset. For 2:250/14 without a kind this gives kNet, but with the option
// kLocal it gives kLocal.
TEST(ForTargetTest, TheKindIsSettledOnce) {
  struct Case {
    const char* what;
    std::optional<MailKind> kind;
    NetAddress dest;
    std::vector<std::string> control;
    std::optional<MailKind> option;
    std::optional<MailKind> want;
  };
  const Case cases[] = {
      // What the *.MSG reader gives a message without a destination.
      {"net 0 node 0 is no destination", std::nullopt, {1, 0, 0, 0}, {}, std::nullopt,
       std::nullopt},
      {"no address at all", std::nullopt, {}, {}, std::nullopt, std::nullopt},
      {"addressed to a node", std::nullopt, {2, 250, 14, 0}, {}, std::nullopt, MailKind::kNet},
      {"addressed to a point of node 0", std::nullopt, {2, 250, 0, 3}, {}, std::nullopt,
       MailKind::kNet},
      {"with an INTL line", std::nullopt, {}, {"INTL 1:100/5 2:250/12"}, std::nullopt,
       MailKind::kNet},
      {"--kind for a source without one", std::nullopt, {1, 0, 0, 0}, {}, MailKind::kEcho,
       MailKind::kEcho},
      {"--kind before the destination", std::nullopt, {2, 250, 14, 0}, {}, MailKind::kLocal,
       MailKind::kLocal},
      {"the source's kind before --kind", MailKind::kEcho, {2, 250, 14, 0}, {}, MailKind::kNet,
       MailKind::kEcho},
      {"local stays local", MailKind::kLocal, {2, 250, 14, 0}, {}, std::nullopt,
       MailKind::kLocal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Message msg = Plain("Kind");
    // Set to something other than 0 so that the 0 expected below proves ForTarget clears the
    // source's number.
    msg.number = 7;
    msg.kind = c.kind;
    msg.dest = c.dest;
    for (const std::string& line : c.control) msg.controlLines.push_back(line);
    CopyOptions options;
    options.kind = c.option;
    // One expected kind serves all three letters: settling it must not depend on what the target
    // can store.
    for (char letter : {'J', 'S', 'F'}) {
      const Message out = ForTarget(msg, letter, options);
      EXPECT_EQ(out.kind, c.want) << letter;
      EXPECT_EQ(out.number, 0);
    }
  }
}

// Whether a line is dropped depends on the letter and, for INTL, FMPT and TOPT into *.MSG, on the
// kind as well. Lines that are kept stay in their order.
TEST(ForTargetTest, ControlLinesTheTargetWritesItselfAreLeftToIt) {
  Message net = Plain("Net");
  net.kind = MailKind::kNet;
  net.dest = NetAddress{1, 100, 5, 7};
  // Matches the DIR in the FLAGS line, the part *.MSG writes from the flag. IMM has no flag set
  // here, so "FLAGS DIR IMM" shrinks to "FLAGS IMM" instead of vanishing.
  net.flags = Flags{Flag::kDirect};
  net.controlLines = {"MSGID: 2:250/12.3 1", "INTL 1:100/5 2:250/12", "FMPT 3", "TOPT 7",
                      "FLAGS DIR IMM", "PID: x"};
  // Copied from net, so the destination and kDirect stay and the kind alone decides that INTL is
  // now kept for *.MSG. Its FLAGS line holds nothing but DIR, so there the whole line goes.
  Message local = net;
  local.kind = MailKind::kLocal;
  local.controlLines = {"INTL 1:100/5 2:250/12", "FLAGS DIR"};
  struct Case {
    const char* what;
    // A reference, so net and local have to outlive the table and stay unchanged while it is used.
    const Message& msg;
    char letter;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      // JAM keeps the addresses as header fields.
      {"netmail into JAM", net, 'J', {"MSGID: 2:250/12.3 1", "FLAGS DIR IMM", "PID: x"}},
      // *.MSG writes the address lines of a netmail, and FLAGS DIR, itself.
      {"netmail into *.MSG", net, 'F', {"MSGID: 2:250/12.3 1", "FLAGS IMM", "PID: x"}},
      // Squish stores control lines as given.
      {"netmail into Squish", net, 'S', net.controlLines},
      {"local mail into *.MSG", local, 'F', {"INTL 1:100/5 2:250/12"}},
      {"local mail into JAM", local, 'J', {"FLAGS DIR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ForTarget(c.msg, c.letter).controlLines, c.want);
  }
}

TEST(CopyNumbersTest, FindsWhatWasAddedInAnyOrder) {
  CopyNumbers numbers;
  numbers.Add(3, 10);
  numbers.Add(5, 11);
  EXPECT_EQ(numbers.Find(3), 10);
  EXPECT_EQ(numbers.Find(5), 11);
  EXPECT_EQ(numbers.Find(4), std::nullopt);
  // A number below those already added: lookups must not rely on additions coming in rising order.
  // The gaps, 4 between 3 and 5 and 2 between 1 and 3, must give nothing rather than a neighbour's
  // number.
  numbers.Add(1, 12);
  EXPECT_EQ(numbers.Find(1), 12);
  EXPECT_EQ(numbers.Find(5), 11);
  EXPECT_EQ(numbers.Find(2), std::nullopt);
}

class CopyMessageTest : public ::testing::Test {
 protected:
  CopyMessageTest() : scoped_(platform_), cwd_(dir_.path()) {}

  // Uses EXPECT because a gtest ASSERT returns without a value, which a function returning an Area
  // cannot do.
  Area Make(const std::string& spec) {
    auto area = Area::Create(spec);
    EXPECT_TRUE(area.Ok()) << area.GetStatus().ToString();
    return std::move(area).Value();
  }

  // Declaration order matters: the constructor hands dir_ and platform_ to the two scoped members,
  // which therefore come later and are destroyed first.
  TempDir dir_;
  FakePlatform platform_;
  ScopedPlatform scoped_;
  ScopedCurrentDir cwd_;
};

TEST_F(CopyMessageTest, ReplyLinksAreRenumberedAndWhatIsLostIsTold) {
  Area source = Make("Jsource");
  Message first = Plain("First");
  Message answer = Plain("Answer");
  Message orphan = Plain("Orphan");
  ASSERT_TRUE(source.Save(first).Ok());
  ASSERT_TRUE(source.Save(Plain("Filler")).Ok());
  // Written as a literal, as is the 2 below: both count on the new source area numbering its
  // messages from 1 in the order of saving.
  answer.replyTo = 1;
  ASSERT_TRUE(source.Save(answer).Ok());
  orphan.replyTo = 2;  // the filler, not copied below
  ASSERT_TRUE(source.Save(orphan).Ok());

  Area target = Make("Starget");
  // Numbers already taken in the target, so that renumbering shows.
  ASSERT_TRUE(target.Save(Plain("Already there")).Ok());
  // Shared by all the calls in the loop: the number First gets in the target has to be known when
  // Answer, which replies to it, is copied.
  CopyNumbers numbers;
  std::vector<CopiedMessage> copied;
  for (const Message& m : source.Messages()) {
    if (m.subject == "Filler") continue;
    auto done = CopyMessage(m, target, numbers);
    ASSERT_TRUE(done.Ok()) << done.GetStatus().ToString();
    copied.push_back(*done);
  }
  ASSERT_EQ(copied.size(), 3u);
  auto answerThere = target.Read(copied[1].number);
  ASSERT_TRUE(answerThere.Ok());
  EXPECT_EQ(answerThere->replyTo, copied[0].number);
  EXPECT_EQ(copied[0].losses, std::vector<std::string>{});
  EXPECT_EQ(copied[1].losses, std::vector<std::string>{});
  EXPECT_EQ(copied[2].losses,
            std::vector<std::string>{"reply-to link dropped (message not copied)"});
  auto orphanThere = target.Read(copied[2].number);
  ASSERT_TRUE(orphanThere.Ok());
  // Kept as 2, the link would point at whatever message has that number in the target, so it is
  // cleared and the loss reported.
  EXPECT_EQ(orphanThere->replyTo, 0);
}

// Each case makes two hops, saved and read in the source and then copied and read in the target,
// so the expected kind reflects what both formats keep.
TEST_F(CopyMessageTest, TheKindGoesWithTheMessageOrItsLossIsTold) {
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    MailKind kind;
    NetAddress dest;
    std::optional<MailKind> option;
    std::optional<MailKind> want;  // as the target reads it back
    std::vector<std::string> losses;
  };
  // Each area name is used once, since creating an area that exists is refused. In the *.MSG cases
  // the kind is already gone when the source is read: without an option JAM gives back kLocal,
  // with one it gives kEcho, and neither counts as a loss of the copy.
  const Case cases[] = {
      {"echomail from JAM to JAM", "Jecho1", "Jecho2", MailKind::kEcho, {}, std::nullopt,
       MailKind::kEcho, {}},
      {"netmail from JAM to JAM", "Jnet1", "Jnet2", MailKind::kNet, {2, 250, 14, 0},
       std::nullopt, MailKind::kNet, {}},
      // *.MSG reads the message without a destination as 1:0/0.
      {"*.MSG without a destination to JAM", "Fnodest", "Jnodest", MailKind::kLocal, {},
       std::nullopt, MailKind::kLocal, {}},
      {"*.MSG with --kind echo to JAM", "Fkind", "Jkind", MailKind::kLocal, {}, MailKind::kEcho,
       MailKind::kEcho, {}},
      {"echomail from JAM to Squish", "Jecho3", "Secho3", MailKind::kEcho, {}, std::nullopt,
       std::nullopt, {"kind echomail not kept"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Area source = Make(c.from);
    Message msg = Plain("Kind");
    msg.kind = c.kind;
    msg.orig = NetAddress{1, 250, 12, 0};
    msg.dest = c.dest;
    auto number = source.Save(msg);
    ASSERT_TRUE(number.Ok()) << number.GetStatus().ToString();
    // The copy starts from the message as read, not from msg, which still has the kind the source
    // format may have dropped.
    auto read = source.Read(*number);
    ASSERT_TRUE(read.Ok()) << read.GetStatus().ToString();
    Area target = Make(c.to);
    CopyNumbers numbers;
    CopyOptions options;
    options.kind = c.option;
    auto done = CopyMessage(*read, target, numbers, options);
    ASSERT_TRUE(done.Ok()) << done.GetStatus().ToString();
    auto stored = target.Read(done->number);
    ASSERT_TRUE(stored.Ok());
    EXPECT_EQ(stored->kind, c.want);
    EXPECT_EQ(done->losses, c.losses);
  }
}

TEST_F(CopyMessageTest, AFailedSaveIsTheResult) {
  Area target = Make("Jtarget");
  CopyNumbers numbers;
  Message bad = Plain("Bad");
  // The length is given because a string built from the bare literal would end at the NUL, leaving
  // a valid line "a". With it, the save is refused and the target's count stays 0.
  bad.lines.push_back(std::string("a\0b", 3));
  auto done = CopyMessage(bad, target, numbers);
  ASSERT_FALSE(done.Ok());
  EXPECT_EQ(done.GetStatus().Code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(target.Count(), 0);
  ASSERT_TRUE(target.Close().Ok());
  EXPECT_FALSE(CopyMessage(Plain("Closed"), target, numbers).Ok());
}

}  // namespace
}  // namespace vantrel::testing
