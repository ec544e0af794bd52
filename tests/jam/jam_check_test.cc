// Checking a JAM area whole and repairing what can be repaired: each kind
// of damage is found and named; counters and deletes cut short are mended
// under the lock; what cannot be mended stays reported.
#include <gtest/gtest.h>

#include <functional>

#include "jam/jam_check.h"
#include "jam_test_area.h"
#include "areas/area_open.h"
#include "msgbase/area_check.h"

namespace vantrel::testing {
namespace {

// Looks for part anywhere within a line, so a case can name just the telling words of a message.
// An empty list gives false; an empty part would match the first line there is.
bool Mentions(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// One kind of damage and what the checker should say about it. The texts in problem and repair are
// fragments looked up with Mentions, not whole lines.
struct CheckCase {
  const char* name;
  // Gets the area with three saved messages and its index as it stood before the damage, so ix[1]
  // still gives the header offset of message 2 after the files are patched.
  std::function<void(const JamTestArea&, const std::vector<JamIndexRecord>&)> damage;
  std::string problem;  // a part of the problem line, "" = clean
  // When false, repair is not looked at, and the problem must still be reported after the repair
  // run.
  bool repairable;      // check --repair leaves the area clean
  std::string repair;   // a part of the repair line
};

// Each case builds a new area, damages it and checks it three times: without repair, with repair,
// and without again to see what the repair left behind.
TEST(JamCheck, FindsEachKindOfDamageAndRepairsCountersAndCutShortDeletes) {
  const auto u32 = [](uint32_t v) { return Bytes().U32(v).str(); };
  // Offset 12 in .jhr is activeCount. An index record is 8 bytes, a checksum and then the header
  // offset, so offset 12 in .jdx is the header offset of record 1, message 2: 8 + 4. Within a
  // message header, 8 is the subfield length, 48 the message number, 52 the attributes and 64 the
  // text length.
  const CheckCase cases[] = {
      {"clean", [](auto&, auto&) {}, "", true, ""},
      {"a deleted message is clean",
       [&](auto& a, auto&) {
         // A delete made through the message base marks the header, clears the index record and
         // lowers the count, so the checker finds nothing to report.
         auto jam = a.Open();
         jam->SetPosition(2);
         jam->ReadHeader();
         jam->DeleteMessage();
       },
       "", true, ""},
      {"activeCount one too high", [&](auto& a, auto&) { a.Patch(".jhr", 12, u32(4)); },
       "activeCount is 4, but the area holds 3 messages", true, "activeCount set from 4 to 3"},
      {"activeCount one too low", [&](auto& a, auto&) { a.Patch(".jhr", 12, u32(2)); },
       "activeCount is 2, but the area holds 3 messages", true, "activeCount set from 2 to 3"},
      {"a delete cut short after the header",
       [&](auto& a, auto& ix) {
         // Sets only the deleted bit and keeps the other attributes. The index record and
         // activeCount stay as they were, as if the delete had stopped after its first write.
         a.Patch(".jhr", ix[1].headerOffset + 52,
                 u32(a.HeaderAt(ix[1].headerOffset).attributes | 0x80000000u));
       },
       "message 2 is marked deleted in its header but is still in the index", true,
       "index record 1 (message 2) cleared"},
      {"a record outside the headers", [&](auto& a, auto&) { a.Patch(".jdx", 12, u32(0x7FFFFF00)); },
       "index record 1 (message 2) points outside the message headers", false, ""},
      {"a record at the header info", [&](auto& a, auto&) { a.Patch(".jdx", 12, u32(16)); },
       "points outside the message headers (offset 16)", false, ""},
      {"a header without signature",
       [&](auto& a, auto& ix) { a.Patch(".jhr", ix[2].headerOffset, "XXXX"); },
       "message 3: no header signature", false, ""},
      {"numbers out of order",
       [&](auto& a, auto& ix) { a.Patch(".jhr", ix[2].headerOffset + 48, u32(7)); },
       "message 3: the header at offset", false, ""},
      {"a text outside the text file",
       [&](auto& a, auto& ix) { a.Patch(".jhr", ix[0].headerOffset + 64, u32(1000)); },
       "message 1: its text lies outside the text file", false, ""},
      {"subfields past the end",
       [&](auto& a, auto& ix) { a.Patch(".jhr", ix[2].headerOffset + 8, u32(5000)); },
       "message 3: its subfields pass the end of the header file", false, ""},
      {"a partial index record", [&](auto& a, auto&) { a.Write(".jdx", a.Read(".jdx") + "abc"); },
       "the index file ends in a partial record of 3 bytes", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JamTestArea area;
    {
      // The inner block destroys this object before the damage is done, so it does not hold the
      // area open while the files are patched and checked.
      auto jam = area.Create();
      for (const char* to : {"All", "Bob", "Carol"}) ASSERT_EQ(SaveSimple(*jam, {.to = to}), 0);
    }
    c.damage(area, area.Index());
    const std::string spec = std::string("J").append(area.base());
    const AreaCheck found = CheckMessageArea(spec, false);
    // Status 0 means the check ran to its end, not that the area is sound; damage is listed in
    // problems. Without repair nothing may be listed as repaired.
    EXPECT_EQ(found.status, 0);
    EXPECT_TRUE(found.repairs.empty());
    // A clean area needs no repair run, so the case ends here.
    if (c.problem.empty()) {
      EXPECT_TRUE(found.Clean()) << (found.problems.empty() ? "" : found.problems[0]);
      continue;
    }
    EXPECT_TRUE(Mentions(found.problems, c.problem)) << (found.problems.empty() ? "" : found.problems[0]);
    // The repair run still lists the problems it found, mended or not, so its own result cannot
    // show that the area is now clean. The third check does that.
    const AreaCheck repaired = CheckMessageArea(spec, true);
    EXPECT_EQ(repaired.status, 0);
    EXPECT_TRUE(Mentions(repaired.problems, c.problem));
    const AreaCheck after = CheckMessageArea(spec, false);
    if (c.repairable) {
      EXPECT_TRUE(Mentions(repaired.repairs, c.repair))
          << (repaired.repairs.empty() ? "" : repaired.repairs[0]);
      EXPECT_TRUE(after.Clean()) << (after.problems.empty() ? "" : after.problems[0]);
    } else {
      // What cannot be told from the area stays reported.
      EXPECT_TRUE(Mentions(after.problems, c.problem));
    }
    // Either way the counters now agree with what a reader sees.
    EXPECT_FALSE(Mentions(after.problems, "activeCount"));
    auto jam = area.Open();
    int32_t seen = 0;
    // Walks the messages by position without reading their headers, so the count can also be
    // compared in the cases where a header stays damaged.
    for (jam->SeekFrom(1); jam->PositionValid(); jam->SeekNext()) ++seen;
    EXPECT_EQ(jam->CountMessages(), seen);
  }
}

TEST(JamCheck, AnAreaThatIsNotThereOrNoJamAreaStopsTheCheck) {
  JamTestArea area;
  // JamTestArea by itself creates no area, so the first check finds no files.
  EXPECT_EQ(CheckJamArea(area.base(), false).status, kDosFileNotFound);
  { auto jam = area.Create(); }
  // Replaces the whole header file, signature included, while the other files stay in place.
  area.Write(".jhr", "just some text\n");
  const AreaCheck check = CheckJamArea(area.base(), false);
  EXPECT_EQ(check.status, kJamNotAnArea);
  // An area that could not be checked must not pass as clean.
  EXPECT_FALSE(check.Clean());
}

TEST(JamCheck, ARepairWaitsForTheLockAndChangesNothingWithoutIt) {
  JamTestArea area;
  {
    auto jam = area.Create();
    ASSERT_EQ(SaveSimple(*jam, {}), 0);
  }
  // Claims five active messages where one was saved, which gives the repair something to change.
  area.Patch(".jhr", 12, Bytes().U32(5).str());
  const std::string before = area.Read(".jhr");
  FileVar other;
  AssignFileChecked(other, area.File(".jhr"));
  // ResetRetry is given no open mode, so OpenMode has to be set before it. Deny-none lets the
  // checker open the same file while this handle is open.
  OpenMode = kOpenReadWriteDenyNone;
  ASSERT_TRUE(ResetRetry(other, 1));
  // Holds the first byte of the header file, which is enough to keep the repair from getting its
  // lock.
  ASSERT_EQ(LockRange(other, 0, 1), 0);
  const AreaCheck check = CheckJamArea(area.base(), true);
  EXPECT_EQ(check.status, kJamLockFailed);
  // The repair pauses 150 times for 100 each, 15,000 in all, before it gives up with
  // kJamLockFailed. The comparison is exact, so a changed retry count or pause fails here.
  EXPECT_EQ(area.platform.sleeps, std::vector<uint32_t>(150, 100));
  EXPECT_EQ(area.Read(".jhr"), before);
  ASSERT_EQ(UnlockRange(other, 0, 1), 0);
  // With the lock released the same call succeeds and sets activeCount from 5 to 1, so the failed
  // attempt left nothing behind that blocks a later one.
  EXPECT_EQ(CheckJamArea(area.base(), true).status, 0);
  EXPECT_EQ(area.Info().activeCount, 1u);
}

}  // namespace
}  // namespace vantrel::testing
