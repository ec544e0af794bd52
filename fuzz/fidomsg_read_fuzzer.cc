// Feeds arbitrary bytes as the message files and the last-read file of a
// *.MSG area to every reading operation: the scan, seeking both ways,
// headers with their date layouts and control lines, texts by character
// and by line at several widths, the addressee search, the flags and the
// last-read entries. Reading a damaged area must never crash, never touch
// memory outside a buffer and always come to an end.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/area_files.h"
#include "fuzz/fidomsg_fuzz_input.h"
#include "areas/area_open.h"
#include "support/platform.h"

namespace {

constexpr int kMaxMessages = 16;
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return vantrel::fuzz::MakeScratchDir("vantrel-fuzz-msg") ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& scratch = vantrel::fuzz::RequireScratchDir("fidomsg_read_fuzzer");
  const std::string dir = scratch + "/area";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directory(dir, ec);
  const vantrel::fuzz::FidoAreaBytes bytes = vantrel::fuzz::SplitFidoFuzzInput(data, size);
  using vantrel::fuzz::PutFile;
  for (const vantrel::fuzz::FidoMessageFile& f : bytes.messages) {
    // Numbers above 31999 too: such names must be passed over.
    if (!PutFile(dir + "/" + std::to_string(f.number) + ".msg", f.bytes)) return 0;
  }
  if (!PutFile(dir + "/lastread", bytes.lastRead)) return 0;

  vantrel::MessageArea area;
  if (!vantrel::OpenMessageArea(area, "F" + dir)) return 0;
  area->GetHighestNumber();
  area->CountMessages();
  area->GetHighestActiveNumber();
  int read = 0;
  for (area->SeekFrom(1); area->PositionValid() && read < kMaxMessages; area->SeekNext()) {
    ReadMessage(*area, read++);
  }
  area->SeekFrom(area->GetHighestNumber());
  for (int i = 0; i < kMaxMessages && area->PositionValid(); ++i) area->SeekPrevious();
  area->SetPosition(bytes.messages.empty() ? 1 : bytes.messages[0].number);
  ReadMessage(*area, 3);
  area->FindAddresseeFirst("All", "Sysop");
  for (int i = 0; i < kMaxMessages && area->FindAddresseeFound(); ++i) area->FindAddresseeNext();
  for (int32_t user : {0, 1, 7, 40000, -1}) area->GetLastRead(user);
  vantrel::CloseMessageArea(area);
  return 0;
}
