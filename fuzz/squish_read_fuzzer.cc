// Feeds arbitrary bytes as the files of a Squish area to every reading
// operation (opening, seeking both ways, headers with their control
// information, texts line by line, the addressee search, the last-read
// ids), then to the check, the changes (a save, a rewrite, a delete) and
// the check's repair. Nothing may crash, touch memory outside a buffer or
// run on forever; a change either works or is refused; a message read
// without a fault is never one the check calls damaged, a check that finds
// the area clean leaves no message read with a fault, and a repair never
// leaves fewer readable messages.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/area_files.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/squish_fuzz_input.h"
#include "squish/squish_check.h"
#include "squish/squish_message_base.h"
#include "support/platform.h"

namespace {

constexpr const char* kTarget = "squish_read_fuzzer";
constexpr int kMaxMessages = 64;
constexpr size_t kMaxCounted = 256;
constexpr int kMaxLines = 400;
constexpr int kMaxChars = 2000;

void ReadMessage(vantrel::SquishMessageBase& area, int which) {
  area.ReadHeader();
  area.GetMsgNumber();
  area.GetFromName();
  area.GetToName();
  area.GetSubject();
  area.GetDateText();
  area.GetTimeText();
  area.GetControlLines();
  area.CurrentIndexHash();
  area.GetCurrentNextFrame();
  vantrel::NetAddress addr;
  area.GetOrigAddress(addr);
  area.GetDestAddress(addr);
  area.RewindText();
  switch (which % 3) {
    case 0:
      for (int i = 0; i < kMaxLines && !area.AtTextEnd(); ++i) area.ReadLine(254);
      break;
    case 1:
      for (int i = 0; i < kMaxLines && !area.AtTextEnd(); ++i)
        area.ReadLine(static_cast<uint16_t>(which % 80));
      break;
    default:
      for (int i = 0; i < kMaxLines && !area.AtTextEnd(); ++i) area.ReadTextLine(79);
      area.RewindText();
      for (int i = 0; i < kMaxChars && !area.AtTextEnd(); ++i) area.ReadChar();
      break;
  }
}

// A message is where its frame lies: two index entries may name one frame.
int64_t FrameKey(vantrel::MessageBase& area) {
  return static_cast<vantrel::SquishMessageBase&>(area).CurrentFrameOffset();
}

vantrel::fuzz::Reading Count(const std::string& base) {
  vantrel::SquishMessageBase area;
  area.SetAreaPath(base);
  if (area.OpenArea() != 0) return {};
  vantrel::fuzz::Reading reading = vantrel::fuzz::ReadAll(area, kMaxCounted, &FrameKey);
  area.CloseArea();
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vantrel::fuzz::MemoryFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vantrel::fuzz::InputFiles files;
  const std::string base = files.Dir() + "/area";
  const vantrel::fuzz::SquishAreaBytes bytes = vantrel::fuzz::SplitSquishFuzzInput(data, size);
  using vantrel::fuzz::PutFile;
  if (!PutFile(base + ".sqd", bytes.data) || !PutFile(base + ".sqi", bytes.index) ||
      !PutFile(base + ".sql", bytes.lastRead)) {
    return 0;
  }
  {
    vantrel::SquishMessageBase area;
    area.SetAreaPath(base);
    if (area.OpenArea() != 0) return 0;
    area.GetHighestNumber();
    area.CountMessages();
    area.HighestIndexedId();
    vantrel::fuzz::Reading reading;
    area.TakeReadFaults();
    int read = 0;
    for (area.SeekFrom(1); area.PositionValid() && read < kMaxMessages; area.SeekNext()) {
      ReadMessage(area, read++);
      vantrel::fuzz::Note(reading, area, &FrameKey);
    }
    vantrel::fuzz::ExpectCheckAgrees(kTarget, reading, vantrel::CheckSquishArea(base, false),
                                     true);
    area.SeekFrom(area.GetHighestNumber());
    for (int i = 0; i < kMaxMessages && area.PositionValid(); ++i) area.SeekPrevious();
    area.FindAddresseeFirst("All", "Sysop");
    for (int i = 0; i < kMaxMessages && area.FindAddresseeFound(); ++i) area.FindAddresseeNext();
    for (int32_t user : {0, 1, 7, -1}) area.GetLastRead(user);

    // The changes.
    area.BeginNewMessage();
    area.WriteKludge("\x01MSGID: 2:250/12 1");
    area.WriteLine("A report");
    area.SetToName("All");
    area.SetDateText("01-15-24");
    area.SetTimeText("12:34");
    area.SaveMessage();
    area.SeekFrom(size > 8 ? data[8] : 1);
    if (area.PositionValid()) {
      area.ReadHeader();
      area.SetReceivedFlag(true);
      area.RewriteHeader();
      area.DeleteMessage();
    }
    area.SetLastRead(3, 42);
    area.CloseArea();
  }
  if (vantrel::fuzz::Dumping()) vantrel::fuzz::FilesBefore() = vantrel::fuzz::MemoryFiles().Files();
  const vantrel::fuzz::Reading before = Count(base);
  const vantrel::AreaCheck check = vantrel::CheckSquishArea(base, false);
  vantrel::fuzz::ExpectCheckAgrees(kTarget, before, check, true);
  const vantrel::AreaCheck repaired = vantrel::CheckSquishArea(base, true);
  if (repaired.status == 0 && !check.Clean()) {
    vantrel::fuzz::ExpectNoLoss(kTarget, before, Count(base), kMaxCounted);
  }
  return 0;
}
