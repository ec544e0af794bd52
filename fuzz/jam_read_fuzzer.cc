// Feeds arbitrary bytes as the files of a JAM area to every reading
// operation: opening, seeking both ways, headers with their subfields and
// control lines, texts line by line, the addressee search, the last-read
// records and the area check; then to the changes (rewriting a header,
// deleting, saving) and the check's repair. Working on a damaged area must
// never crash, never touch memory outside a buffer and always come to an
// end; after a repair the counters agree with the index; a message read
// without a fault is never one the check calls damaged (the check names
// them in AreaCheck::damagedMessages), and a repair never leaves fewer
// readable messages.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/area_files.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/jam_fuzz_input.h"
#include "msgbase/area_check.h"
#include "areas/area_open.h"
#include "support/platform.h"

namespace {

// Bounds that keep one input quick even when the area claims millions of
// messages or gigabytes of text.
constexpr const char* kTarget = "jam_read_fuzzer";
constexpr int kMaxMessages = 64;
constexpr size_t kMaxCounted = 256;
constexpr int kMaxLines = 400;
constexpr int kMaxChars = 2000;

void ReadText(vantrel::MessageBase& area, uint16_t width) {
  area.RewindText();
  for (int i = 0; i < kMaxLines && !area.AtTextEnd(); ++i) {
    area.ReadLine(width);
    area.LineWasWrapped();
  }
}

void ReadMessage(vantrel::MessageBase& area, int which) {
  area.ReadHeader();
  area.GetMsgNumber();
  area.GetSequenceNumber();
  area.GetFromName();
  area.GetToName();
  area.GetSubject();
  area.GetDateText();
  area.GetTimeText();
  area.GetMsgIdText();
  area.GetReplyTo();
  area.GetFirstReply();
  area.GetNextReply();
  area.GetCost();
  vantrel::NetAddress addr;
  area.GetOrigAddress(addr);
  area.GetDestAddress(addr);
  area.GetPrivateFlag();
  area.GetDeletedFlag();
  area.GetFileAttachFlag();
  area.GetFileRequestFlag();
  switch (which % 3) {
    case 0:
      ReadText(area, 254);
      break;
    case 1:
      ReadText(area, static_cast<uint16_t>(1 + which % 79));
      break;
    default:
      area.RewindText();
      for (int i = 0; i < kMaxLines && !area.AtTextEnd(); ++i) area.ReadTextLine(79);
      area.RewindText();
      for (int i = 0; i < kMaxChars && !area.AtTextEnd(); ++i) area.ReadChar();
      break;
  }
}

vantrel::fuzz::Reading Count(const std::string& spec) {
  vantrel::MessageArea area;
  if (!vantrel::OpenMessageArea(area, spec)) return {};
  vantrel::fuzz::Reading reading = vantrel::fuzz::ReadAll(*area, kMaxCounted);
  vantrel::CloseMessageArea(area);
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vantrel::fuzz::MemoryFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vantrel::fuzz::InputFiles files;
  const vantrel::fuzz::JamAreaBytes bytes = vantrel::fuzz::SplitFuzzInput(data, size);
  const std::string base = files.Dir() + "/area";
  using vantrel::fuzz::PutFile;
  if (!PutFile(base + ".jhr", bytes.header) || !PutFile(base + ".jdt", bytes.text) ||
      !PutFile(base + ".jdx", bytes.index) || !PutFile(base + ".jlr", bytes.lastRead)) {
    return 0;
  }

  vantrel::MessageArea area;
  if (!vantrel::OpenMessageArea(area, "J" + base)) return 0;
  area->GetHighestNumber();
  area->CountMessages();
  area->GetHighestActiveNumber();

  vantrel::fuzz::Reading reading;
  area->TakeReadFaults();
  int read = 0;
  for (area->SeekFrom(1); area->PositionValid() && read < kMaxMessages; area->SeekNext()) {
    ReadMessage(*area, read++);
    vantrel::fuzz::Note(reading, *area);
  }
  // Backwards from the top, and a message picked by number.
  area->SeekFrom(area->GetHighestNumber());
  for (int i = 0; i < kMaxMessages && area->PositionValid(); ++i) area->SeekPrevious();
  area->SetPosition(size > 12 ? data[12] : 1);
  if (area->PositionValid()) ReadMessage(*area, 2);

  area->FindAddresseeFirst("All", "Sysop");
  for (int i = 0; i < kMaxMessages && area->FindAddresseeFound(); ++i) area->FindAddresseeNext();

  for (int32_t user : {0, 1, 7, -1}) area->GetLastRead(user);

  // The check for every other input, the changes and the repair for one in
  // four, so that the reading operations keep most of the time.
  const std::string spec = "J" + base;
  const uint8_t pick = size > 13 ? data[13] : 0;
  const uint8_t more = size > 14 ? data[14] : 0;
  if ((more & 1) != 0) {
    vantrel::fuzz::ExpectCheckAgrees(kTarget, reading, vantrel::CheckMessageArea(spec, false),
                                     false);
  }
  if ((more & 3) != 3) {
    vantrel::CloseMessageArea(area);
    return 0;
  }
  area->SetPosition(pick & 0x0F);
  area->ReadHeader();
  if ((pick & 0x10) != 0) {
    area->SetReceivedFlag(true);
    area->RewriteHeader();
  }
  if ((pick & 0x20) != 0) area->DeleteMessage();
  if ((pick & 0x40) != 0) {
    area->BeginNewMessage();
    area->WriteKludge("\x01MSGID: 2:250/12 0badcafe");
    area->WriteLine("fuzzed");
    area->SetToName("All");
    area->SaveMessage();
  }
  if ((pick & 0x80) != 0) area->SetLastRead(7, 3);
  vantrel::CloseMessageArea(area);

  if (vantrel::fuzz::Dumping()) vantrel::fuzz::FilesBefore() = vantrel::fuzz::MemoryFiles().Files();
  const vantrel::fuzz::Reading before = Count(spec);
  const vantrel::AreaCheck repaired = vantrel::CheckMessageArea(spec, true);
  if (repaired.status == 0) {
    vantrel::fuzz::ExpectNoLoss(kTarget, before, Count(spec), kMaxCounted);
    const vantrel::AreaCheck after = vantrel::CheckMessageArea(spec, false);
    for (const std::string& problem : after.problems) {
      if (after.status == 0 && problem.rfind("activeCount", 0) == 0) {
        std::fprintf(stderr, "jam_read_fuzzer: after a repair: %s\n", problem.c_str());
        std::abort();
      }
    }
  }
  return 0;
}
