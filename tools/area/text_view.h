// The forms of list and read for a person at a terminal.
#pragma once

#include <string>
#include <vector>

#include "area/message_view.h"

namespace vantrel::area_tool {

// A table of the messages, one line each.
std::string ListText(const std::vector<MessageView>& messages);
// The header lines, a blank line and the text; control lines are shown
// with '@' in place of their leading character 1.
std::string MessageText(const MessageView& message);

}  // namespace vantrel::area_tool
