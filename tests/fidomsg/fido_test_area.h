// Helpers for the FidoMessageBase tests: an area directory in a temporary
// directory with the fake platform installed, hand-made message files and
// readers of what the directory holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fidomsg/fido_message_base.h"
#include "testkit/fake_platform.h"
#include "testkit/temp_dir.h"

namespace vantrel::testing {

// A 190-byte header written out by hand, field by field.
struct RawHeader {
  std::string from, to, subject, date;
  uint16_t destNode = 0, origNode = 0, cost = 0, origNet = 0, destNet = 0;
  uint16_t destZone = 0, origZone = 0, destPoint = 0, origPoint = 0;
  uint16_t replyTo = 0, attribute = 0, nextReply = 0;

  std::string Bytes() const {
    std::string out;
    auto text = [&out](const std::string& s, size_t size) {
      std::string f = s.substr(0, size);
      f.resize(size, '\0');
      out += f;
    };
    auto word = [&out](uint16_t v) {
      out += static_cast<char>(v & 0xFF);
      out += static_cast<char>(v >> 8);
    };
    text(from, 36);
    text(to, 36);
    text(subject, 72);
    text(date, 20);
    word(0);  // times read
    word(destNode);
    word(origNode);
    word(cost);
    word(origNet);
    word(destNet);
    word(destZone);
    word(origZone);
    word(destPoint);
    word(origPoint);
    word(replyTo);
    word(attribute);
    word(nextReply);
    return out;
  }
};

class FidoAreaTest : public ::testing::Test {
 protected:
  FidoAreaTest() : scoped_(platform_), areaDir_(dir_.Join("netmail")) {
    std::filesystem::create_directories(areaDir_);
  }

  // An open area object on the directory.
  std::unique_ptr<FidoMessageBase> Open() {
    auto area = std::make_unique<FidoMessageBase>();
    area->SetAreaPath(areaDir_);
    EXPECT_EQ(area->OpenArea(), 0);
    return area;
  }

  std::string Path(const std::string& name) const { return areaDir_ + "/" + name; }
  void Put(const std::string& name, const std::string& bytes) const { WriteFileBytes(Path(name), bytes); }
  std::string Get(const std::string& name) const { return ReadFileBytes(Path(name)); }

  // Every name in the area directory, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(areaDir_)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Builds and saves a message with a from name, a subject and text lines.
  static uint16_t SaveSimple(FidoMessageBase& area, const std::string& from,
                             const std::vector<std::string>& lines) {
    area.BeginNewMessage();
    area.SetFromName(from);
    area.SetSubject("Subject of " + from);
    for (const std::string& l : lines) area.WriteLine(l);
    return area.SaveMessage();
  }

  TempDir dir_;
  FakePlatform platform_;
  ScopedPlatform scoped_;
  std::string areaDir_;
};

}  // namespace vantrel::testing
