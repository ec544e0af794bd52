// Reading never hides a failed read or a message file that does not fit
// the format: it is a fault noted for its number (TakeReadFaults), never a
// blank or shortened message that reads as whole. Every message without a
// fault reads exactly as stored.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "fido_test_area.h"
#include "testkit/fault_platform.h"
#include "testkit/read_faults.h"

namespace vantrel::testing {
namespace {

using testing::FaultPlatform;

struct Seen {
  std::string from, subject, date, time;
  std::vector<std::string> lines;
  bool operator==(const Seen&) const = default;
};

using Reading = testing::Reading<Seen>;

Seen ReadCurrent(FidoMessageBase& area) {
  area.ReadHeader();
  Seen s{area.GetFromName(), area.GetSubject(), area.GetDateText(), area.GetTimeText(), {}};
  area.RewindText();
  while (!area.AtTextEnd() && s.lines.size() < 10000) s.lines.push_back(area.ReadLine(79));
  return s;
}

Reading ReadAll(FidoMessageBase& area) {
  Reading r;
  for (area.SeekFrom(1); area.PositionValid() && r.seen.size() < 10; area.SeekNext()) {
    const int32_t n = area.GetMsgNumber();
    Seen s = ReadCurrent(area);
    // The status is asked after the text, not right after the header, so a message counts as seen
    // only if it stands at 0 once everything was read.
    if (area.Status() == 0) r.seen[n] = s;
  }
  r.faults = area.TakeReadFaults();
  return r;
}

Reading ReadOne(FidoMessageBase& area, int32_t n) {
  Reading r;
  area.SetPosition(n);
  Seen s = ReadCurrent(area);
  if (area.Status() == 0) r.seen[n] = s;
  r.faults = area.TakeReadFaults();
  return r;
}

void ExpectRightOrFaulted(const std::map<int32_t, Seen>& truth, const Reading& got,
                          const std::vector<int32_t>& wanted) {
  for (const int32_t n : wanted) {
    if (got.Faulted(n)) continue;
    ASSERT_TRUE(got.seen.count(n)) << "message " << n << " passed over without a fault";
    EXPECT_EQ(got.seen.at(n), truth.at(n)) << "message " << n << " read otherwise without a fault";
  }
}

class FidoReadFaultTest : public FidoAreaTest {
 protected:
  // Three messages; the second with a text three windows long.
  std::map<int32_t, Seen> MakeArea() {
    auto area = Open();
    for (const char* from : {"Ann", "Bob", "Cid"}) {
      std::vector<std::string> lines = {std::string("Text of ") + from};
      if (std::string(from) == "Bob") {
        // With the CR that ends each line Bob's text comes to 9,502 bytes, so reading it has to
        // fill the 4,000-byte window more than once and a later refill can fail too.
        for (int i = 0; i < 400; ++i) lines.push_back("line " + std::to_string(i) + " of a long text");
      }
      EXPECT_EQ(SaveSimple(*area, from, lines), 0);
      numbers.push_back(area->GetMsgNumber());
    }
    auto reader = Open();
    const Reading truth = ReadAll(*reader);
    EXPECT_EQ(truth.seen.size(), 3u);
    EXPECT_TRUE(truth.faults.empty());
    return truth.seen;
  }
  std::vector<int32_t> numbers;
};

TEST_F(FidoReadFaultTest, AMessageFileShorterThanItsHeaderIsNoted) {
  for (const size_t length : {size_t{0}, size_t{1}, size_t{100}, size_t{189}}) {
    SCOPED_TRACE(length);
    // MakeArea appends to numbers and expects exactly three messages, so both the list and the
    // directory are emptied for each length. The last length, 189, is one byte short of the
    // 190-byte header.
    numbers.clear();
    for (const std::string& name : Names()) std::filesystem::remove(Path(name));
    const auto truth = MakeArea();
    const std::string name = std::to_string(numbers[1]) + ".msg";
    Put(name, Get(name).substr(0, length));
    for (const bool one : {false, true}) {
      auto area = Open();
      const Reading got = one ? ReadOne(*area, numbers[1]) : ReadAll(*area);
      ASSERT_EQ(got.faults.size(), 1u);
      EXPECT_EQ(got.faults[0].number, numbers[1]);
      EXPECT_EQ(got.faults[0].code, kMessageDamaged);
      EXPECT_EQ(got.faults[0].what, "file shorter than its header");
      // ReadOne visits only the damaged message, so the check of its two neighbours fits the walk
      // alone.
      if (!one) ExpectRightOrFaulted(truth, got, {numbers[0], numbers[2]});
    }
  }
}

TEST_F(FidoReadFaultTest, EveryFailingReadIsNotedOrChangesNothing) {
  const auto truth = MakeArea();
  for (const ReadFaultCase& c : kReadFaultCases) {
    // Way 0 walks the whole area; ways 1 and 2 go straight to the second message, the long one,
    // and to the third.
    for (int way = 0; way < 3; ++way) {
      int operations = 0;
      // Round 0 fails nothing and counts the operations, and the rounds after it take each of them
      // in turn. A count of 12 makes 13 rounds.
      for (int failAt = 0; failAt == 0 || failAt <= operations; ++failAt) {
        SCOPED_TRACE(std::string(c.name) + ", way " + std::to_string(way) + ", operation " +
                     std::to_string(failAt));
        FaultPlatform faults;
        ScopedPlatform scoped(faults);
        c.Arm(faults, failAt);
        FidoMessageBase area;
        area.SetAreaPath(areaDir_);
        if (area.OpenArea() != 0) {
          EXPECT_TRUE(faults.fired);
          continue;  // the area could not be opened: said so
        }
        const Reading got = way == 0 ? ReadAll(area) : ReadOne(area, numbers[static_cast<size_t>(way)]);
        // Switched off before the area goes out of scope, so that its closing meets no fault.
        faults.failAt = 0;
        if (failAt == 0) {
          operations = faults.count;
          EXPECT_TRUE(got.faults.empty());
        }
        ExpectRightOrFaulted(truth, got, way == 0 ? numbers : std::vector<int32_t>{numbers[static_cast<size_t>(way)]});
        // A failed operation must come out under its own code, not as kMessageDamaged.
        for (const ReadFault& f : got.faults) EXPECT_EQ(f.code, kDosGeneralFailure) << f.what;
      }
    }
  }
}

}  // namespace
}  // namespace vantrel::testing
