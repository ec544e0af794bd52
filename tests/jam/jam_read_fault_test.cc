// Reading never hides damage or a failed read: a header, index record or
// text that cannot be read, or does not fit the area (signature, number,
// offsets and lengths inside the files), is a fault noted for its message
// (MessageBase::TakeReadFaults), while the seeks keep passing over what
// they cannot read. Every message without a fault reads exactly as stored.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>

#include "jam/jam_check.h"
#include "jam_test_area.h"
#include "testkit/fault_platform.h"
#include "testkit/read_faults.h"

namespace vantrel::testing {
namespace {

using testing::FaultAction;
using testing::FaultPlatform;

struct Seen {
  std::string from, to, subject, date;
  std::vector<std::string> lines;
  bool operator==(const Seen&) const = default;
};

Seen ReadCurrent(JamMessageBase& jam) {
  jam.ReadHeader();
  return {jam.GetFromName(), jam.GetToName(), jam.GetSubject(), jam.GetDateText(), AllLines(jam, 79)};
}

using Reading = testing::Reading<Seen>;

// What a reader of the whole area sees, as a list does it.
Reading ReadAll(JamMessageBase& jam) {
  Reading r;
  for (jam.SeekFrom(1); jam.PositionValid() && r.seen.size() < 10; jam.SeekNext()) {
    Seen s = ReadCurrent(jam);
    r.seen[jam.GetMsgNumber()] = s;
  }
  r.faults = jam.TakeReadFaults();
  return r;
}

// What a reader of one message sees.
Reading ReadOne(JamMessageBase& jam, int32_t n) {
  Reading r;
  jam.SetPosition(n);
  if (jam.PositionValid()) {
    Seen s = ReadCurrent(jam);
    if (!jam.GetDeletedFlag()) r.seen[n] = s;
  }
  r.faults = jam.TakeReadFaults();
  return r;
}

// Three messages; the second with a text three text windows long.
std::map<int32_t, Seen> MakeArea(const JamTestArea& area) {
  auto jam = area.Create();
  for (const char* to : {"All", "Bob", "Carol"}) {
    std::string body = std::string("Text for ") + to + "\r";
    if (std::string(to) == "Bob") {
      for (int i = 0; i < 400; ++i) body += "line " + std::to_string(i) + " of a long text for Bob\r";
    }
    SimpleMessage m{.to = to, .subject = std::string("About ") + to, .body = body,
                    .kludges = {"\x01MSGID: 2:280/1 1234abcd", "\x01PID: Vantrel"}};
    EXPECT_EQ(SaveSimple(*jam, m), 0);
  }
  EXPECT_EQ(jam->CloseArea(), 0);
  auto reader = area.Open();
  Reading truth = ReadAll(*reader);
  EXPECT_EQ(truth.seen.size(), 3u);
  EXPECT_TRUE(truth.faults.empty());
  return truth.seen;
}

// Each message reads as stored or has a fault noted (one without a number
// stands for all); none reads otherwise, and none is passed over unnoted.
void ExpectRightOrFaulted(const std::map<int32_t, Seen>& truth, const Reading& got,
                          const std::vector<int32_t>& wanted) {
  const bool unnumbered = got.Faulted(0);
  for (const int32_t n : wanted) {
    if (got.Faulted(n) || unnumbered) continue;
    ASSERT_TRUE(got.seen.count(n)) << "message " << n << " passed over without a fault";
    EXPECT_EQ(got.seen.at(n), truth.at(n)) << "message " << n << " read otherwise without a fault";
  }
  // A header holding another number is read under that number.
  const bool misnumbered = std::any_of(got.faults.begin(), got.faults.end(),
                                       [](const ReadFault& f) { return f.what == "header number"; });
  for (const auto& [n, s] : got.seen) {
    EXPECT_TRUE(truth.count(n) || got.Faulted(n) || unnumbered || misnumbered) << "message " << n;
  }
}

TEST(JamReadFaults, ADamagedMessageIsNotedForItsNumberAndTheOthersReadRight) {
  const auto u32 = [](uint32_t v) { return Bytes().U32(v).str(); };
  struct Case {
    const char* name;
    std::function<void(const JamTestArea&, uint32_t h2, uint32_t h3)> damage;
    int32_t damaged;
    std::string what;
  };
  const Case cases[] = {
      {"header signature", [&](auto& a, uint32_t h, uint32_t) { a.Patch(".jhr", h, "XAM"); }, 2,
       "header signature"},
      {"header holding another number", [&](auto& a, uint32_t h, uint32_t) { a.Patch(".jhr", h + 48, u32(7)); },
       2, "header number"},
      {"index record past the header file",
       [&](auto& a, uint32_t, uint32_t) {
         a.Patch(".jdx", 12, u32(static_cast<uint32_t>(a.Read(".jhr").size() + 100)));
       },
       2, "header past the end of the .jhr file"},
      {"index record at the header info", [&](auto& a, uint32_t, uint32_t) { a.Patch(".jdx", 12, u32(0)); },
       2, "header offset inside the header info"},
      {"index record inside the header info", [&](auto& a, uint32_t, uint32_t) { a.Patch(".jdx", 12, u32(500)); },
       2, "header offset inside the header info"},
      {"text offset past the text file",
       [&](auto& a, uint32_t h, uint32_t) {
         a.Patch(".jhr", h + 60, u32(static_cast<uint32_t>(a.Read(".jdt").size() + 10)));
       },
       2, "text past the end of the .jdt file"},
      {"text length past the text file",
       [&](auto& a, uint32_t h, uint32_t) { a.Patch(".jhr", h + 64, u32(0x7FFFFF00)); }, 2,
       "text past the end of the .jdt file"},
      {"text offset past 4 GiB", [&](auto& a, uint32_t h, uint32_t) { a.Patch(".jhr", h + 60, u32(0xFFFFFFF0)); },
       2, "text past the end of the .jdt file"},
      {"text file cut in the last text",
       [&](auto& a, uint32_t, uint32_t h) {
         a.Write(".jdt", a.Read(".jdt").substr(0, a.HeaderAt(h).textOffset + 3));
       },
       3, "text past the end of the .jdt file"},
      {"header file cut in the last subfields",
       [&](auto& a, uint32_t, uint32_t h) { a.Write(".jhr", a.Read(".jhr").substr(0, h + 76 + 10)); }, 3,
       "subfields past the end of the .jhr file"},
      {"subfields longer than the header file",
       [&](auto& a, uint32_t, uint32_t h) { a.Patch(".jhr", h + 8, u32(0x10000)); }, 3,
       "subfields past the end of the .jhr file"},
      {"header file cut in the last header",
       [&](auto& a, uint32_t, uint32_t h) { a.Write(".jhr", a.Read(".jhr").substr(0, h + 40)); }, 3,
       "header past the end of the .jhr file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JamTestArea area;
    const auto truth = MakeArea(area);
    const auto index = area.Index();
    c.damage(area, index[1].headerOffset, index[2].headerOffset);
    for (const bool one : {false, true}) {
      SCOPED_TRACE(one ? "read by number" : "read as a list");
      auto jam = area.Open();
      const Reading got = one ? ReadOne(*jam, c.damaged) : ReadAll(*jam);
      const ReadFault want{c.damaged, kMessageDamaged, c.what};
      EXPECT_TRUE(std::any_of(got.faults.begin(), got.faults.end(), [&](const ReadFault& f) {
        return f.number == want.number && f.code == want.code && f.what == want.what;
      })) << "no fault \"" << c.what << "\"; " << got.faults.size() << " others";
      for (const ReadFault& f : got.faults) EXPECT_EQ(f.number, c.damaged) << f.what;
      std::vector<int32_t> others;
      for (int32_t n : {1, 2, 3}) {
        if (n != c.damaged && !one) others.push_back(n);
      }
      ExpectRightOrFaulted(truth, got, others);
    }
    // Read backwards, and searched for by addressee, what is passed over
    // is noted as well.
    auto jam = area.Open();
    for (jam->SeekFrom(3); jam->PositionValid(); jam->SeekPrevious()) ReadCurrent(*jam);
    auto faults = jam->TakeReadFaults();
    EXPECT_TRUE(std::any_of(faults.begin(), faults.end(),
                            [&](const ReadFault& f) { return f.number == c.damaged; }));
    const char* to = c.damaged == 2 ? "Bob" : "Carol";
    for (jam->FindAddresseeFirst(to, ""); jam->FindAddresseeFound(); jam->FindAddresseeNext()) {
      ReadCurrent(*jam);
    }
    faults = jam->TakeReadFaults();
    EXPECT_TRUE(std::any_of(faults.begin(), faults.end(), [&](const ReadFault& f) {
      return f.number == c.damaged;
    })) << "search";
  }
}

// The numbers of the messages a check of the area names; `damaged` gets
// those it calls damaged (AreaCheck::damagedMessages), each of them named.
std::set<int32_t> NamedByCheck(const JamTestArea& area, std::set<int32_t>* damaged = nullptr) {
  std::set<int32_t> named;
  const AreaCheck check = CheckJamArea(area.base(), false);
  if (damaged != nullptr) damaged->insert(check.damagedMessages.begin(), check.damagedMessages.end());
  static const std::regex kMessage("message (\\d+)");
  for (const std::string& problem : check.problems) {
    for (std::sregex_iterator m(problem.begin(), problem.end(), kMessage), end; m != end; ++m) {
      named.insert(std::stoi((*m)[1].str()));
    }
  }
  return named;
}

// Areas damaged at random places (bytes changed in the header and index
// files, files cut): a message the check calls damaged never reads as a
// whole message without a fault. (Bytes changed inside a name or a text
// are no damage anybody can see.)
TEST(JamReadFaults, WhatTheCheckCallsDamagedNeverReadsAsWhole) {
  JamTestArea area;
  MakeArea(area);
  const std::string files[] = {area.Read(".jhr"), area.Read(".jdt"), area.Read(".jdx")};
  std::mt19937 rng(1709);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  int damagedSeen = 0;
  int listedDamaged = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string jhr = files[0], jdt = files[1], jdx = files[2];
    for (size_t k = 1 + pick(3); k > 0; --k) {
      switch (pick(5)) {
        case 0: jhr[1024 + pick(jhr.size() - 1024)] = static_cast<char>(pick(256)); break;
        case 1: jdx[pick(jdx.size())] = static_cast<char>(pick(256)); break;
        case 2: jdt.resize(pick(jdt.size())); break;
        case 3: jhr.resize(1024 + pick(jhr.size() - 1024)); break;
        default: {
          // A length or offset field of a header set anywhere.
          const uint32_t at = static_cast<uint32_t>(1024 + pick(jhr.size() - 1024 - 4));
          const std::string v = Bytes().U32(static_cast<uint32_t>(rng())).str();
          jhr.replace(at, 4, v);
          break;
        }
      }
    }
    area.Write(".jhr", jhr);
    area.Write(".jdt", jdt);
    area.Write(".jdx", jdx);
    std::set<int32_t> damaged;
    const std::set<int32_t> named = NamedByCheck(area, &damaged);
    for (const int32_t n : damaged) EXPECT_TRUE(named.count(n)) << "message " << n;
    listedDamaged += static_cast<int>(damaged.size());
    auto jam = area.Open();
    const Reading all = ReadAll(*jam);
    for (const int32_t n : {1, 2, 3}) {
      const Reading one = ReadOne(*jam, n);
      if (damaged.count(n)) {
        EXPECT_TRUE(one.Faulted(n) || !one.seen.count(n)) << "message " << n << " called damaged";
      }
      if (named.count(n)) {
        ++damagedSeen;
        EXPECT_TRUE(!one.seen.count(n) || one.Faulted(n)) << "message " << n << " read whole";
        EXPECT_TRUE(!all.seen.count(n) || all.Faulted(n)) << "message " << n << " listed whole";
      }
    }
  }
  EXPECT_GT(damagedSeen, 100);
  EXPECT_GT(listedDamaged, 100);
}

// The same fault met again (a seek, then the read, then once more) is kept
// once until it is taken; taken, it is met afresh by the next read.
TEST(JamReadFaults, AFaultMetAgainIsKeptOnceUntilTaken) {
  JamTestArea area;
  MakeArea(area);
  area.Patch(".jhr", area.Index()[1].headerOffset, "XAM");
  auto jam = area.Open();
  for (int pass = 0; pass < 2; ++pass) {
    ReadAll(*jam);  // takes them
    for (int i = 0; i < 3; ++i) {
      for (jam->SeekFrom(1); jam->PositionValid(); jam->SeekNext()) ReadCurrent(*jam);
      jam->SetPosition(2);
      ReadCurrent(*jam);
    }
    ASSERT_TRUE(jam->HasReadFaults());
    const auto faults = jam->TakeReadFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].number, 2);
    EXPECT_EQ(faults[0].what, "header signature");
    EXPECT_FALSE(jam->HasReadFaults());
  }
}

TEST(JamReadFaults, EveryFailingReadIsNotedOrChangesNothing) {
  struct Way {
    const char* name;
    std::function<Reading(JamMessageBase&)> read;
    std::vector<int32_t> wanted;
  };
  const Way ways[] = {
      {"list", [](JamMessageBase& j) { return ReadAll(j); }, {1, 2, 3}},
      {"read 2", [](JamMessageBase& j) { return ReadOne(j, 2); }, {2}},
      {"read 3", [](JamMessageBase& j) { return ReadOne(j, 3); }, {3}},
  };
  JamTestArea area;
  const auto truth = MakeArea(area);
  for (const ReadFaultCase& c : kReadFaultCases) {
    for (const Way& way : ways) {
      int operations = 0;
      for (int failAt = 0; failAt == 0 || failAt <= operations; ++failAt) {
        SCOPED_TRACE(std::string(c.name) + ", " + way.name + ", operation " + std::to_string(failAt));
        FaultPlatform faults;
        ScopedPlatform scoped(faults);
        c.Arm(faults, failAt);
        auto jam = area.Make();
        const uint16_t opened = jam->OpenArea();
        if (opened != 0) {
          EXPECT_TRUE(faults.fired);
          continue;  // the area could not be opened: said so
        }
        const Reading got = way.read(*jam);
        faults.failAt = 0;
        if (failAt == 0) {
          operations = faults.count;
          EXPECT_TRUE(got.faults.empty());
        }
        ExpectRightOrFaulted(truth, got, way.wanted);
        for (const ReadFault& f : got.faults) {
          EXPECT_EQ(f.code, c.action == FaultAction::kShortRead ? kMessageDamaged : kDosGeneralFailure) << f.what;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vantrel::testing
