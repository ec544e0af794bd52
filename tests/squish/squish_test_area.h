// Helpers for the SquishMessageBase tests: a fresh area in a temporary
// directory with the fake platform installed, the daily report's kind of
// message, and readers for the raw area files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "squish/squish_message_base.h"
#include "squish/squish_records.h"
#include "support/coding.h"
#include "testkit/area_files.h"
#include "testkit/bytes.h"
#include "testkit/fake_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {

// One message as a test builds it.
struct TestMessage {
  std::string from = "Vantrel Stats";
  std::string to = "All";
  std::string subject = "Daily report";
  std::string date = "12-21-26";
  std::string time = "23:59:58";
  std::vector<std::string> kludges;
  std::string text = "Calls received   :  12\r";
  NetAddress orig{2, 250, 12, 0};
  NetAddress dest{};
};

class SquishTestArea : public AreaFiles {
 public:
  SquishTestArea() : scoped_(platform) { platform.SetClock(2026, 12, 22, 8, 30, 0); }

  FakePlatform platform;

  // All three files, for comparing an area before and after.
  std::string Snapshot() const { return Read(".sqd") + "|" + Read(".sqi") + "|" + Read(".sql"); }

  // Where PlantInnerFrame writes when the area's first message has a text
  // of some 400 characters: inside that text.
  static constexpr uint32_t kInnerFrame = 256 + 28 + 238 + 16;
  // Writes at `at` a frame header and a message header of a message "inner"
  // to All, and points index entry 2 at that frame.
  void PlantInnerFrame(uint32_t at = kInnerFrame) const {
    Bytes fake;
    fake.U32(kSquishFrameId).U32(0).U32(0).U32(246).U32(246).U32(0).U16(0).U16(0);
    fake.U32(kSquishLocal).Field("Inner", 36).Field("All", 36).Zeros(238 - 76);
    fake.Text("inner\r").Zeros(1);
    Patch(".sqd", at, fake.str());
    Patch(".sqi", 12, Bytes().U32(at).str());
  }

  // The data and index files, kept to lay the same area out again for
  // each run of a fault loop (Restore).
  struct Files {
    std::string sqd, sqi;
  };
  Files Keep() const { return {Read(".sqd"), Read(".sqi")}; }
  void Restore(const Files& files) const {
    Write(".sqd", files.sqd);
    Write(".sqi", files.sqi);
  }

  // Creates the area (no limits unless given).
  void Create(uint16_t maxMessages = 0, uint16_t keepDays = 0) {
    SquishMessageBase area;
    area.SetAreaPath(base());
    ASSERT_EQ(area.CreateArea(maxMessages, keepDays), 0);
  }
  // A fresh object with the area open.
  std::unique_ptr<SquishMessageBase> Open() {
    auto area = std::make_unique<SquishMessageBase>();
    area->SetAreaPath(base());
    EXPECT_EQ(area->OpenArea(), 0);
    return area;
  }

  static void Build(MessageBase& area, const TestMessage& m) {
    area.BeginNewMessage();
    for (const auto& k : m.kludges) area.WriteKludge("\x01" + k);
    area.WriteText(m.text);
    area.SetFromName(m.from);
    area.SetToName(m.to);
    area.SetSubject(m.subject);
    area.SetDateText(m.date);
    area.SetTimeText(m.time);
    area.SetLocalFlag(true);
    area.SetOrigAddress(m.orig);
    area.SetDestAddress(m.dest);
  }
  static uint16_t Save(MessageBase& area, const TestMessage& m) {
    Build(area, m);
    return area.SaveMessage();
  }
  // Saves n messages "to 0" .. "to n-1" with text "text i\r".
  void SaveMany(MessageBase& area, int n, int first = 0) {
    for (int i = first; i < first + n; ++i) {
      TestMessage m;
      m.to = "to " + std::to_string(i);
      m.text = "text " + std::to_string(i) + "\r";
      ASSERT_EQ(Save(area, m), 0) << i;
    }
  }

  // What a reader sees: per message "id|to|text" in index order.
  static std::vector<std::string> Listing(MessageBase& area) {
    std::vector<std::string> seen;
    for (area.SeekFrom(1); area.PositionValid(); area.SeekNext()) {
      area.ReadHeader();
      area.RewindText();
      std::string text;
      while (!area.AtTextEnd()) {
        const char c = area.ReadChar();
        if (c != '\0') text += c;
      }
      seen.push_back(std::to_string(area.GetMsgNumber()) + "|" + area.GetToName() + "|" + text);
    }
    return seen;
  }

  SquishBaseHeader BaseHeader() const {
    const std::string raw = Read(".sqd");
    EXPECT_GE(raw.size(), 256u);
    return DecodeSquishBaseHeader(std::span<const uint8_t, 256>(
        reinterpret_cast<const uint8_t*>(raw.data()), 256));
  }
  SquishFrameHeader FrameAt(uint32_t offset) const {
    const std::string raw = Read(".sqd");
    EXPECT_GE(raw.size(), offset + 28u);
    return DecodeSquishFrameHeader(std::span<const uint8_t, 28>(
        reinterpret_cast<const uint8_t*>(raw.data()) + offset, 28));
  }
  std::vector<SquishIndexEntry> Index() const {
    const std::string raw = Read(".sqi");
    std::vector<SquishIndexEntry> out;
    for (size_t at = 0; at + 12 <= raw.size(); at += 12) {
      out.push_back(DecodeSquishIndexEntry(std::span<const uint8_t, 12>(
          reinterpret_cast<const uint8_t*>(raw.data()) + at, 12)));
    }
    return out;
  }

 private:
  ScopedPlatform scoped_;
};

}  // namespace vantrel::testing
