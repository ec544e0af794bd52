// What a stored message lacks of the one that was saved, named line by line.
#include "areas/message.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vantrel::testing {
namespace {

// Checks the list MessageLosses gives for a message as wanted and the same message as stored.
// Wanted builds one full message, and each case in the table applies one change to a copy of it
// that stands for the stored one. Some changes must yield an empty list and the others exactly the
// texts given. A last comparison turns this round and changes the wanted message instead.
Message Wanted() {
  Message msg;
  msg.number = 7;
  msg.from = "Ada Sender";
  msg.to = "Bob Reader";
  msg.subject = "Subject";
  msg.orig = NetAddress{2, 250, 12, 0};
  msg.dest = NetAddress{2, 250, 40, 3};
  // The 30 seconds matter: with 0 here, the case that sets the second to 0 would change nothing.
  msg.written = DateTime{2026, 12, 22, 13, 45, 30};
  msg.flags = Flags{Flag::kLocal, Flag::kIsReceipt};
  msg.kind = MailKind::kNet;
  // Two lines are needed for the order case: swapped, the MSGID line still counts as kept, but the
  // PID line, now before it, does not.
  msg.controlLines = {"MSGID: 2:250/12 1", "PID: x"};
  msg.lines = {"one", "two", "three"};
  return msg;
}

TEST(MessageLosses, EachDifferenceIsNamedAndOnlyThose) {
  struct Case {
    const char* what;
    std::function<void(Message&)> change;  // applied to a copy of Wanted()
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"all kept", [](Message&) {}, {}},
      {"number and kind are the area's", [](Message& m) { m.number = 99; m.kind.reset(); }, {}},
      {"control lines the format adds",
       [](Message& m) { m.controlLines.insert(m.controlLines.begin(), "INTL 2:250/40 2:250/12"); },
       {}},
      {"name cut", [](Message& m) { m.from = "Ada S"; }, {"from cut to 5 characters"}},
      {"subject changed", [](Message& m) { m.subject = "Other"; }, {"subject changed"}},
      {"seconds dropped", [](Message& m) { m.written->second = 0; }, {"seconds of the time dropped"}},
      {"date lost", [](Message& m) { m.written.reset(); },
       {"date written 2026-12-22 13:45:30 kept as no date"}},
      {"flag dropped and added",
       [](Message& m) { m.flags.Set(Flag::kIsReceipt, false).Set(Flag::kSent); },
       {"flag sent added", "flag isReceipt dropped"}},
      {"zone lost", [](Message& m) { m.orig.zone = 1; }, {"origin 2:250/12.0 kept as 1:250/12.0"}},
      {"control line lost", [](Message& m) { m.controlLines.pop_back(); },
       {"control line \"PID: x\" not kept"}},
      {"control lines out of order",
       [](Message& m) { std::swap(m.controlLines[0], m.controlLines[1]); },
       {"control line \"PID: x\" not kept"}},
      {"text changed", [](Message& m) { m.lines[1] = "TWO"; }, {"text differs from line 2 on"}},
      {"text cut", [](Message& m) { m.lines.pop_back(); }, {"text differs from line 3 on"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that no change carries over into the next.
    Message stored = Wanted();
    c.change(stored);
    // The whole list is compared, so an extra text or another order fails too.
    EXPECT_EQ(MessageLosses(Wanted(), stored), c.want);
  }
  Message linked = Wanted();
  linked.replyTo = 5;
  EXPECT_EQ(MessageLosses(linked, Wanted()), std::vector<std::string>{"reply-to number 5 not kept"});
}

}  // namespace
}  // namespace vantrel::testing
