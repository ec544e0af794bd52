// Feeds arbitrary bytes as the message files and the last-read file of a
// *.MSG area to every reading operation: the scan, seeking both ways,
// headers with their date layouts and control lines, texts by character
// and by line at several widths, the addressee search, the flags and the
// last-read entries; then to the check and its repair. Reading a damaged
// area must never crash, never touch memory outside a buffer and always
// come to an end; a message read without a fault is never one the check
// calls damaged (the check names them in AreaCheck::damagedMessages), and a
// repair never leaves fewer readable messages.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/area_files.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/fidomsg_fuzz_input.h"
#include "areas/area_open.h"
#include "support/platform.h"

namespace {

constexpr const char* kTarget = "fidomsg_read_fuzzer";
constexpr int kMaxMessages = 16;
constexpr size_t kMaxCounted = 256;
constexpr int kMaxLines = 2000;
constexpr int kMaxChars = 70000;

void ReadMessage(vantrel::MessageBase& area, int which) {
  area.ReadHeader();
  area.GetMsgNumber();
  area.GetFromName();
  area.GetToName();
  area.GetSubject();
  area.GetDateText();
  area.GetTimeText();
  area.GetMsgIdText();
  area.GetReplyTo();
  area.GetFirstReply();
  area.GetCost();
  vantrel::NetAddress addr;
  area.GetOrigAddress(addr);
  area.GetDestAddress(addr);
  area.GetPrivateFlag();
  area.GetReceivedFlag();
  area.GetDirectFlag();
  area.GetDeletedFlag();
  area.GetLocalFlag();
  const uint16_t widths[] = {254, 79, 20, 1, 0};
  area.RewindText();
  for (int i = 0; i < kMaxLines && !area.AtTextEnd(); ++i) {
    area.ReadLine(widths[which % 5]);
    area.LineWasWrapped();
  }
  area.RewindText();
  for (int i = 0; i < kMaxLines && !area.AtTextEnd(); ++i) area.ReadTextLine(79);
  area.RewindText();
  for (int i = 0; i < kMaxChars && !area.AtTextEnd(); ++i) area.ReadChar();
  // A read position set anywhere stays inside the file.
  area.SetTextPosition(which * 7919 - 300);
  for (int i = 0; i < 300 && !area.AtTextEnd(); ++i) area.ReadChar();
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
  const std::string dir = files.Dir() + "/area";
  if (vantrel::CurrentPlatform().MakeDirectory(dir) != 0) return 0;
  const vantrel::fuzz::FidoAreaBytes bytes = vantrel::fuzz::SplitFidoFuzzInput(data, size);
  using vantrel::fuzz::PutFile;
  for (const vantrel::fuzz::FidoMessageFile& f : bytes.messages) {
    // Numbers above 31999 too: such names must be passed over.
    if (!PutFile(dir + "/" + std::to_string(f.number) + ".msg", f.bytes)) return 0;
  }
  if (!PutFile(dir + "/lastread", bytes.lastRead)) return 0;

  const std::string spec = "F" + dir;
  vantrel::MessageArea area;
  if (!vantrel::OpenMessageArea(area, spec)) return 0;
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
  // One more walk for each input, picked by its last byte: a seek that
  // finds no message goes through every number there may be, so that each
  // walk costs as much as all the reading of a small area.
  switch (size > 0 ? data[size - 1] % 3 : 0) {
    case 0:
      area->SeekFrom(area->GetHighestNumber());
      for (int i = 0; i < kMaxMessages && area->PositionValid(); ++i) area->SeekPrevious();
      break;
    case 1:
      area->SetPosition(bytes.messages.empty() ? 1 : bytes.messages[0].number);
      ReadMessage(*area, 3);
      break;
    default:
      area->FindAddresseeFirst("All", "Sysop");
      for (int i = 0; i < kMaxMessages && area->FindAddresseeFound(); ++i)
        area->FindAddresseeNext();
      break;
  }
  for (int32_t user : {0, 1, 7, 40000, -1}) area->GetLastRead(user);
  vantrel::CloseMessageArea(area);

  const vantrel::AreaCheck check = vantrel::CheckMessageArea(spec, false);
  vantrel::fuzz::ExpectCheckAgrees(kTarget, reading, check, false);
  if (check.Clean() || (size > 0 && (data[0] & 3) != 0)) return 0;
  if (vantrel::fuzz::Dumping()) vantrel::fuzz::FilesBefore() = vantrel::fuzz::MemoryFiles().Files();
  const vantrel::fuzz::Reading before = Count(spec);
  if (vantrel::CheckMessageArea(spec, true).status == 0)
    vantrel::fuzz::ExpectNoLoss(kTarget, before, Count(spec), kMaxCounted);
  return 0;
}
