// Writing and reading whole messages of an area through MessageBase, for
// the tests that share an area with other programs. Texts are CP437.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "areas/area_open.h"
#include "msgbase/message_base.h"

namespace vantrel::testing {

struct AreaMessage {
  int32_t number = 0;  // as read back
  std::string fromName;
  std::string toName;
  std::string subject;
  std::string date;  // MM-DD-YY
  std::string time;  // HH:MM (written as HH:MM:SS or HH:MM)
  NetAddress orig;
  NetAddress dest;
  uint8_t mailKind = 1;  // echomail unless said otherwise
  bool privateFlag = false;
  std::vector<std::string> kludges;  // without the leading character 1
  std::vector<std::string> lines;    // the text, one entry per line

  // Read back only.
  std::string msgid;
  std::vector<std::string> controlLines;  // control lines, character 1 dropped
  std::vector<std::string> textLines;     // ReadLine results that are not control lines
  bool localFlag = false;
  bool sentFlag = false;
  bool deletedFlag = false;
};

// Creates an empty area; the test fails when it cannot.
inline void CreateTestArea(const std::string& spec) {
  MessageArea area;
  ASSERT_TRUE(MakeMessageArea(area, spec)) << spec;
  ASSERT_EQ(area->CreateArea(0, 0), 0) << spec;
  DisposeMessageArea(area);
}

// Saves one message the way the daily report does: control lines, body,
// then the header. Returns SaveMessage's status.
inline uint16_t SaveTestMessage(MessageBase& area, const AreaMessage& m) {
  area.BeginNewMessage();
  for (const std::string& kludge : m.kludges) area.WriteKludge(std::string(1, kControlChar) + kludge);
  for (const std::string& line : m.lines) area.WriteLine(line);
  area.SetFromName(m.fromName);
  area.SetToName(m.toName);
  area.SetSubject(m.subject);
  area.SetPrivateFlag(m.privateFlag);
  area.SetDateText(m.date);
  area.SetTimeText(m.time);
  area.SetLocalFlag(true);
  area.SetMailKind(m.mailKind);
  if (m.mailKind == 1) area.SetEchoFlag(true);
  area.SetOrigAddress(m.orig);
  area.SetDestAddress(m.dest);
  return area.SaveMessage();
}

// Opens the area, saves the messages and closes it again.
inline void SaveTestMessages(const std::string& spec, const std::vector<AreaMessage>& messages) {
  MessageArea area;
  ASSERT_TRUE(OpenMessageArea(area, spec)) << spec;
  for (const AreaMessage& m : messages) {
    ASSERT_EQ(SaveTestMessage(*area, m), 0) << m.subject;
  }
  EXPECT_TRUE(CloseMessageArea(area));
}

// Every message of the area in reading order, header and text.
inline std::vector<AreaMessage> ReadTestArea(const std::string& spec) {
  std::vector<AreaMessage> out;
  MessageArea area;
  EXPECT_TRUE(OpenMessageArea(area, spec)) << spec;
  if (!area) return out;
  for (area->SeekFrom(1); area->PositionValid(); area->SeekNext()) {
    area->ReadHeader();
    AreaMessage m;
    m.number = area->GetMsgNumber();
    m.fromName = area->GetFromName();
    m.toName = area->GetToName();
    m.subject = area->GetSubject();
    m.date = area->GetDateText();
    m.time = area->GetTimeText();
    area->GetOrigAddress(m.orig);
    area->GetDestAddress(m.dest);
    m.msgid = area->GetMsgIdText();
    m.privateFlag = area->GetPrivateFlag();
    m.localFlag = area->GetLocalFlag();
    m.sentFlag = area->GetSentFlag();
    m.deletedFlag = area->GetDeletedFlag();
    area->RewindText();
    for (int guard = 0; !area->AtTextEnd() && guard < 100000; ++guard) {
      const std::string line = area->ReadLine(254);
      if (!line.empty() && line[0] == kControlChar) {
        m.controlLines.push_back(line.substr(1));
      } else {
        m.textLines.push_back(line);
      }
    }
    out.push_back(m);
  }
  EXPECT_TRUE(CloseMessageArea(area));
  return out;
}

}  // namespace vantrel::testing
