// Whether this node's report for a day already stands in the report area:
// the daily decision looks before it posts, so that a run that saved the
// report but ended before it stored the day (killed, a failed rename) is
// not followed by a second report of the same day.
#pragma once

#include <cstdint>
#include <string>

#include "areas/message.h"
#include "msgbase/net_address.h"

namespace vantrel::run {

// How many of the area's newest messages are looked at: a report saved a
// moment before a crash stands among them even after a busy toss.
inline constexpr int32_t kNewestMessagesChecked = 500;

// True when `msg` is the report of `reportDate` from the node `node`: the
// report's sender and subject, its PID, a MSGID of the node's address and
// the "Report For Date" line of that day.
bool IsReportOf(const Message& msg, const NetAddress& node, const std::string& reportDate);

// Looks through the newest messages of the area `spec` (type letter and
// path) for the report of `reportDate`; the number of the one found, 0
// when there is none or the area cannot be opened (posting then tells why).
int32_t FindPostedReport(const std::string& spec, const NetAddress& node,
                         const std::string& reportDate);

// The line of the report that names its day.
std::string ReportDateLine(const std::string& reportDate);

}  // namespace vantrel::run
