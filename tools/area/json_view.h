// The --json forms of list and read.
#pragma once

#include <string>
#include <vector>

#include "area/message_view.h"

namespace vantrel::area_tool {

// One JSON array, one object per message, without "lines".
std::string ListJson(const std::vector<MessageView>& messages);
// One JSON object with the message's "lines".
std::string MessageJson(const MessageView& message);

}  // namespace vantrel::area_tool
