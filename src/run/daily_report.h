// The daily report message: the day's totals of the report counter block,
// posted once into the configured message area.
#pragma once

#include <string>

#include "msgbase/message_base.h"
#include "msgbase/net_address.h"
#include "run/frontdoor_files.h"
#include "run/run_io.h"
#include "run/run_outcome.h"
#include "run/stats_config.h"

namespace vantrel::run {

// The header values of one report.
struct ReportHeader {
  std::string areaSpec;   // type letter + areaPath, never cut
  std::string fromName;   // capacity 50
  std::string toName;     // capacity 50
  std::string subject;    // capacity 100
  bool echoFlag = false;
  bool privateFlag = false;
  NetAddress origAddress;
  NetAddress destAddress;
  std::string ownAddressText;
};

void ResetReportHeader(ReportHeader& header);

// Composes the report dated `reportDate`, saves it in the area and closes
// the area; shows the outcome on the status line. Unless `repost`, an area
// that holds this node's report of that day already among its newest
// messages gets none: a run that ended between saving the report and
// storing the day posts it only once.
ReportOutcome PostDailyReport(RunIo& io, const StatsConfig& config, const CallTotals& totals,
                              const std::string& reportDate, ReportHeader& header,
                              bool repost = false);

// Fills the new message of an open area: its control lines, the body and
// closing lines, then the header values; saves nothing.
void ComposeDailyReport(MessageBase& area, const StatsConfig& config, const CallTotals& totals,
                        const std::string& reportDate, const ReportHeader& header);

// The taglines of the two closing forms.
extern const char kEchoTagline[];
extern const char kPlainTagline[];

}  // namespace vantrel::run
