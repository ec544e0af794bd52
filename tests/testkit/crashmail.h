// crashmail, the tosser, as a black-box peer: a settings file for one JAM
// echomail area fed by one uplink, packets of echomail from that uplink,
// and tossing them. crashmail exits 0 even when it gives up, so a toss is
// judged by what it prints.
#pragma once

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "testkit/packet.h"
#include "testkit/process.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {

inline const char* const kCrashmailAreaTag = "VANTREL.TEST";

// The lines of a crashmail settings file that every test's node shares: the
// sysop, logs, dupes, the inbound, outbound and temporary folders below
// `dir`, this node 2:250/12 and its uplink 2:250/1. The areas follow.
inline std::string CrashmailBaseSettings(const TempDir& dir) {
  return "SYSOP \"Test Sysop\"\n"
         "LOGFILE \"" + dir.Join("crashmail.log") + "\"\n"
         "LOGLEVEL 5\n"
         "STATSFILE \"" + dir.Join("crashmail.stats") + "\"\n"
         "DUPEFILE \"" + dir.Join("crashmail.dupes") + "\" 200\n"
         "DUPEMODE BAD\n"
         "INBOUND \"" + dir.Join("in") + "\"\n"
         "OUTBOUND \"" + dir.Join("out") + "\"\n"
         "TEMPDIR \"" + dir.Join("tmp") + "\"\n"
         "CREATEPKTDIR \"" + dir.Join("tmp") + "\"\n"
         "PACKETDIR \"" + dir.Join("out") + "\"\n"
         "AKA 2:250/12.0\n"
         "NODE 2:250/1.0 \"\" \"\"\n";
}
inline const PacketAddress kUplink{2, 250, 1, 0};
inline const PacketAddress kOurNode{2, 250, 12, 0};

// One echomail message as it travels, with what a reader should see of it.
struct TossedMessage {
  PackedMessage packed;
  std::string msgid;
  std::vector<std::string> bodyLines;  // CP437
};

// count messages from the uplink, serial numbers from firstSerial on.
inline std::vector<TossedMessage> EchomailBatch(int firstSerial, int count) {
  std::vector<TossedMessage> out;
  for (int i = firstSerial; i < firstSerial + count; ++i) {
    const std::string n = std::to_string(i);
    TossedMessage t;
    t.msgid = "2:250/1 " + std::string(i < 10 ? 7 : 6, '0') + n;
    t.bodyLines = {"Hello from the uplink, message " + n, "Gr\x81\xe1" "e, " + n, "",
                   "--- Uplink tosser", " * Origin: The uplink (2:250/1)"};
    PackedMessage& m = t.packed;
    m.orig = kUplink;
    m.dest = kOurNode;
    m.dateTime = "1" + std::to_string(i % 10) + " Jan 24  12:0" + std::to_string(i % 10) + ":30";
    m.toName = "Reader " + n;
    m.fromName = "Writer " + n;
    m.subject = "Uplink subject " + n;
    m.text = "AREA:" + std::string(kCrashmailAreaTag) + "\r\x01MSGID: " + t.msgid +
             "\r\x01PID: Uplink 1.0\r";
    for (const std::string& line : t.bodyLines) m.text += line + "\r";
    m.text += "SEEN-BY: 250/1 12\r\x01PATH: 250/1\r";
    out.push_back(t);
  }
  return out;
}

// A crashmail set-up in dir: inbound, outbound and temporary directories,
// the settings file, and the area at areaBase (its directory is made).
class CrashmailSetup {
 public:
  CrashmailSetup(const TempDir& dir, const std::string& areaBase)
      : dir_(dir), settings_(dir.Join("crashmail.prefs")) {
    for (const char* sub : {"in", "out", "tmp"}) std::filesystem::create_directories(dir.Join(sub));
    std::filesystem::create_directories(std::filesystem::path(areaBase).parent_path());
    WriteFileBytes(settings_,
                   CrashmailBaseSettings(dir) +
                   "AREA \"BAD\" 2:250/12.0 JAM \"" + dir.Join("bad") + "\"\n"
                   "AREA \"" + std::string(kCrashmailAreaTag) + "\" 2:250/12.0 JAM \"" + areaBase +
                   "\"\n"
                   "EXPORT 2:250/1.0\n");
  }

  // Tosses the batch as one packet named packetName (eight hexadecimal
  // digits and .pkt). Returns "" when crashmail reports every message
  // imported and nothing went to its BAD area, else what it printed.
  std::string Toss(const std::string& crashmail, const std::vector<TossedMessage>& batch,
                   const std::string& packetName) {
    PacketWriter writer(kUplink, kOurNode, "");
    for (const TossedMessage& t : batch) writer.Add(t.packed);
    const std::string packet = dir_.Join("in/" + packetName);
    WriteFileBytes(packet, writer.Bytes());
    const ProcessResult r = RunProcess({crashmail, "SETTINGS", settings_, "TOSSFILE", packet},
                                       ProcessOptions{dir_.path(), {}, "", 60});
    const std::regex imported("Imported messages: +" + std::to_string(batch.size()) + "\\b");
    if (r.exitCode != 0 || !std::regex_search(r.out, imported) || HostFileExists(dir_.Join("bad.jhr"))) {
      return "crashmail exit " + std::to_string(r.exitCode) + ":\n" + r.out + r.err;
    }
    return "";
  }

 private:
  const TempDir& dir_;
  std::string settings_;
};

}  // namespace vantrel::testing
