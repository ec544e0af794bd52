// The forms of list and read for a person at a terminal. Every text from
// the area is shown with its control characters as '.'.
#pragma once

#include <cstddef>
#include <string>

#include "area/message_view.h"

namespace vantrel::area_tool {

// The table of list, written as the messages come: the heading, one row a
// message, and the count of the rows.
std::string ListHeading();
std::string ListRow(const MessageView& message);
std::string ListTotal(size_t count);
// The header lines, a blank line and the text; control lines are shown
// with '@' in place of their leading character 1.
std::string MessageText(const MessageView& message);

}  // namespace vantrel::area_tool
