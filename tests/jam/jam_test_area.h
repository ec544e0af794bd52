// Helpers for the JamMessageBase tests: a fresh area in a temporary
// directory (which is also the current directory, so that a file left
// there by mistake shows among the stray files), the fake platform installed, and readers for the raw area files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "jam/jam_message_base.h"
#include "jam/jam_records.h"
#include "support/coding.h"
#include "testkit/area_files.h"
#include "testkit/bytes.h"
#include "testkit/fake_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {

struct SubfieldSeen {
  uint16_t id;
  std::string data;
  bool operator==(const SubfieldSeen&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const SubfieldSeen& s) {
  return os << "{" << s.id << ", \"" << s.data << "\"}";
}

class JamTestArea : public AreaFiles {
 public:
  JamTestArea() : scoped_(platform) {}

  FakePlatform platform;

  std::unique_ptr<JamMessageBase> Make() const {
    auto jam = std::make_unique<JamMessageBase>();
    jam->SetAreaPath(base());
    return jam;
  }
  // Creates the area and opens it.
  std::unique_ptr<JamMessageBase> Create() const {
    auto jam = Make();
    EXPECT_EQ(jam->CreateArea(0, 0), 0);
    EXPECT_EQ(jam->OpenArea(), 0);
    return jam;
  }
  std::unique_ptr<JamMessageBase> Open() const {
    auto jam = Make();
    EXPECT_EQ(jam->OpenArea(), 0);
    return jam;
  }

  // Files in the temporary directory other than the area's own.
  std::vector<std::string> StrayFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("area.", 0) != 0) names.push_back(name);
    }
    return names;
  }

  // The header info: the first 1,024 bytes of the header file, read alone
  // (a test may have made that file gigabytes long).
  JamHeaderInfo Info() const {
    const std::string raw = ReadFileRange(File(".jhr"), 0, kJamHeaderInfoSize);
    EXPECT_EQ(raw.size(), kJamHeaderInfoSize);
    std::vector<uint8_t> bytes(raw.begin(), raw.end());
    bytes.resize(kJamHeaderInfoSize, 0);
    return DecodeJamHeaderInfo(std::span<const uint8_t, kJamHeaderInfoSize>(bytes.data(), kJamHeaderInfoSize));
  }
  std::vector<JamIndexRecord> Index() const {
    const std::string raw = Read(".jdx");
    std::vector<JamIndexRecord> records;
    for (size_t at = 0; at + 8 <= raw.size(); at += 8) {
      records.push_back(DecodeJamIndexRecord(std::span<const uint8_t, 8>(
          reinterpret_cast<const uint8_t*>(raw.data() + at), 8)));
    }
    return records;
  }
  // The fixed header at offset of the header file.
  JamMessageHeader HeaderAt(uint32_t offset) const {
    std::string raw = ReadFileRange(File(".jhr"), offset, 76);
    EXPECT_EQ(raw.size(), 76u);
    raw.resize(76, '\0');
    return DecodeJamMessageHeader(std::span<const uint8_t, 76>(
        reinterpret_cast<const uint8_t*>(raw.data()), 76));
  }
  // The subfields of the header at offset, in file order.
  std::vector<SubfieldSeen> SubfieldsAt(uint32_t offset) const {
    const std::string raw = Read(".jhr");
    const JamMessageHeader h = HeaderAt(offset);
    std::vector<SubfieldSeen> seen;
    size_t at = offset + 76;
    const size_t end = at + h.subfieldLength;
    while (at + 8 <= end && end <= raw.size()) {
      const auto* p = reinterpret_cast<const uint8_t*>(raw.data() + at);
      const uint32_t length = GetU32(p + 4);
      seen.push_back({GetU16(p), raw.substr(at + 8, length)});
      at += 8 + length;
    }
    return seen;
  }
  // The stored text of the header at offset.
  std::string TextAt(uint32_t offset) const {
    const JamMessageHeader h = HeaderAt(offset);
    return ReadFileRange(File(".jdt"), h.textOffset, h.textLength);
  }

 private:
  ScopedPlatform scoped_;
  // Anything written to the current directory lands among the stray files.
  ScopedCurrentDir cwd_{dir.path()};
};

// One message with the given fields, saved; the result of SaveMessage.
struct SimpleMessage {
  std::string from = "Sysop";
  std::string to = "All";
  std::string subject = "Stats";
  std::string body = "Hello\r";
  std::vector<std::string> kludges = {};
};

inline uint16_t SaveSimple(MessageBase& jam, const SimpleMessage& m) {
  jam.BeginNewMessage();
  for (const auto& k : m.kludges) jam.WriteKludge(k);
  jam.WriteText(m.body);
  jam.SetFromName(m.from);
  jam.SetToName(m.to);
  jam.SetSubject(m.subject);
  return jam.SaveMessage();
}

// Every line of the current message's text as ReadLine(maxLen) gives it.
inline std::vector<std::string> AllLines(MessageBase& jam, uint16_t maxLen, size_t bound = 10000) {
  std::vector<std::string> lines;
  jam.RewindText();
  while (!jam.AtTextEnd() && lines.size() < bound) lines.push_back(jam.ReadLine(maxLen));
  return lines;
}

}  // namespace vantrel::testing
