// Writes the seed corpus of fidomsg_read_fuzzer into the directory named on
// the command line: small valid areas saved by FidoMessageBase (netmail
// with control lines, long texts, several messages, a last-read file) and
// message files in the layouts other programs write.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fidomsg/fido_message_base.h"
#include "fuzz/fidomsg_fuzz_input.h"

namespace {

using vantrel::FidoMessageBase;
using vantrel::NetAddress;
using vantrel::fuzz::FidoAreaBytes;
using vantrel::fuzz::FidoMessageFile;

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Saves `count` messages into a fresh directory and packs its files.
FidoAreaBytes Saved(const std::filesystem::path& dir, int count, int lines, bool netmail) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  FidoMessageBase area;
  area.SetAreaPath(dir.string());
  area.OpenArea();
  for (int i = 0; i < count; ++i) {
    area.BeginNewMessage();
    area.SetMailKind(netmail ? 2 : 1);
    area.WriteKludge("\x01MSGID: 2:250/12 0000000" + std::to_string(i));
    for (int l = 0; l < lines; ++l) area.WriteLine("Line " + std::to_string(l) + " of a seed message with words");
    area.SetFromName("Vantrel");
    area.SetToName(i % 2 ? "Sysop" : "All");
    area.SetSubject("Seed " + std::to_string(i));
    area.SetDateText("12-22-26");
    area.SetTimeText("18:00:00");
    area.SetOrigAddress(NetAddress{2, 250, 12, 3});
    area.SetDestAddress(NetAddress{1, 100, 5, 7});
    area.SetDirectFlag(netmail);
    area.SaveMessage();
  }
  area.SetLastRead(2, 3);
  FidoAreaBytes out;
  for (int n = 1; n <= area.GetHighestNumber() && out.messages.size() < 4; ++n) {
    const auto p = dir / (std::to_string(n) + ".msg");
    if (std::filesystem::exists(p)) out.messages.push_back(FidoMessageFile{static_cast<uint16_t>(n), ReadAll(p)});
  }
  out.lastRead = ReadAll(dir / "lastread");
  return out;
}

// A message file by another program: a header with the given date text
// and a text with CR LF line ends and no NUL.
FidoAreaBytes Foreign(const std::string& date) {
  std::string header(190, '\0');
  header.replace(0, 6, "Writer");
  header.replace(36, 5, "Sysop");
  header.replace(72, 4, "Subj");
  header.replace(144, date.size(), date);
  const std::string text = "\x01INTL 2:250/12 1:100/5\r\n\x01" "FMPT 3\r\n\x01" "FLAGS DIR\r\nText \x8Dsoft\r\n";
  FidoAreaBytes out;
  out.messages.push_back(FidoMessageFile{5, header + text});
  out.messages.push_back(FidoMessageFile{32000, header.substr(0, 100)});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fidomsg_fuzz_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::filesystem::path scratch = out / "scratch";
  std::vector<FidoAreaBytes> seeds = {
      Saved(scratch, 1, 3, true),         Saved(scratch, 3, 2, false),
      Saved(scratch, 1, 200, true),       Foreign("07 Mar 96  14:05:33"),
      Foreign("Thu  7 Mar 96 14:05"),     Foreign("07-03-1996 14:05:00"),
      Foreign("07 Mar 96 14:05"),
  };
  std::filesystem::remove_all(scratch);
  int n = 0;
  for (const FidoAreaBytes& s : seeds) {
    std::ofstream f(out / ("seed-" + std::to_string(n++)), std::ios::binary);
    f << vantrel::fuzz::JoinFidoFuzzInput(s);
  }
  return 0;
}
