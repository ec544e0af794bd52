// What vantrel-area shows of one message, gathered from the header just
// read and, for a message view, from its text. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/message_base.h"

namespace vantrel::area_tool {

struct MessageView {
  int32_t number = 0;
  int32_t sequence = 0;
  std::string from;
  std::string to;
  std::string subject;
  std::string date;  // MM-DD-YY
  std::string time;
  std::string orig;  // zone:net/node.point
  std::string dest;
  std::vector<std::string> flags;  // names of the flags that are set
  std::string msgid;
  // Control lines the area keeps apart from the text (without their 0x01).
  std::vector<std::string> control;
  std::vector<std::string> lines;  // the text, control lines included
};

// The widest line ReadLine hands out for a message view.
inline constexpr uint16_t kViewLineWidth = 254;

// Fills a view from the header that ReadHeader loaded last.
MessageView ViewHeader(MessageBase& area);
// Fills `lines`: ReadLine(kViewLineWidth) from RewindText until AtTextEnd.
void ViewText(MessageBase& area, MessageView& view);

}  // namespace vantrel::area_tool
