// crashmail, the tosser, as a black-box peer for *.MSG areas: a settings
// file with one echomail area and the netmail area kept as *.MSG
// directories, tossing packets into them and scanning them for mail to
// send. crashmail exits 0 even when it gives up, so a run is judged by
// what it prints and what it leaves.
#pragma once

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "testkit/crashmail.h"
#include "testkit/packet.h"
#include "testkit/process.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {

class MsgCrashmail {
 public:
  explicit MsgCrashmail(const TempDir& dir)
      : dir_(dir), settings_(dir.Join("crashmail.prefs")), echo_(dir.Join("echo")), net_(dir.Join("netmail")) {
    for (const char* sub : {"in", "out", "tmp", "echo", "netmail", "bad"}) {
      std::filesystem::create_directories(dir.Join(sub));
    }
    WriteFileBytes(settings_,
                   CrashmailBaseSettings(dir) +
                   "ROUTE \"*\" \"2:250/1.0\" 2:250/12.0\n"
                   "NETMAIL \"NETMAIL\" 2:250/12.0 MSG \"" + net_ + "\"\n"
                   "AREA \"BAD\" 2:250/12.0 MSG \"" + dir.Join("bad") + "\"\n"
                   "AREA \"" + std::string(kCrashmailAreaTag) + "\" 2:250/12.0 MSG \"" + echo_ + "\"\n"
                   "EXPORT 2:250/1.0\n");
  }

  const std::string& echoDir() const { return echo_; }
  const std::string& netDir() const { return net_; }

  // Tosses the batch as one packet; "" when crashmail reports every message
  // imported and nothing went to its BAD area, else what it printed.
  std::string Toss(const std::string& crashmail, const std::vector<TossedMessage>& batch,
                   const std::string& packetName) const {
    PacketWriter writer(kUplink, kOurNode, "");
    for (const TossedMessage& t : batch) writer.Add(t.packed);
    const std::string packet = dir_.Join("in/" + packetName);
    WriteFileBytes(packet, writer.Bytes());
    const ProcessResult r = RunProcess({crashmail, "SETTINGS", settings_, "TOSSFILE", packet},
                                       ProcessOptions{dir_.path(), {}, "", 60});
    const std::regex imported("Imported messages: +" + std::to_string(batch.size()) + "\\b");
    bool bad = false;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Join("bad"))) bad = bad || e.is_regular_file();
    if (r.exitCode != 0 || !std::regex_search(r.out, imported) || bad) {
      return "crashmail exit " + std::to_string(r.exitCode) + ":\n" + r.out + r.err;
    }
    return "";
  }

  // Runs SCAN; the messages of every packet it wrote for the uplink.
  std::vector<PackedMessage> Scan(const std::string& crashmail, std::string* output) const {
    const ProcessResult r =
        RunProcess({crashmail, "SETTINGS", settings_, "SCAN"}, ProcessOptions{dir_.path(), {}, "", 60});
    if (output != nullptr) *output = r.out + r.err;
    std::vector<PackedMessage> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.Join("out"))) {
      if (!e.is_regular_file()) continue;
      for (const PackedMessage& m : ReadPacket(ReadFileBytes(e.path()))) out.push_back(m);
    }
    return out;
  }

 private:
  const TempDir& dir_;
  std::string settings_;
  std::string echo_;
  std::string net_;
};

}  // namespace vantrel::testing
