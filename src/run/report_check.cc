#include "run/report_check.h"

#include <algorithm>
#include <vector>

#include "areas/area.h"
#include "run/run_helpers.h"

namespace vantrel::run {

namespace {

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The report's sender and subject, which a listing of headers shows.
bool HasReportHeader(const Message& msg) {
  return msg.from == "Vantrel" && msg.subject == "Today's Stats";
}

}  // namespace

std::string ReportDateLine(const std::string& reportDate) {
  // A line of the message is one text of at most 255 characters; only a
  // long stored date can reach that.
  return Cut255(" Report For Date              - " + reportDate);
}

bool IsReportOf(const Message& msg, const NetAddress& node, const std::string& reportDate) {
  if (!HasReportHeader(msg)) return false;
  const std::string msgId = "MSGID: " + FormatAddressFull(node) + " ";
  bool pid = false, ownId = false;
  for (const std::string& line : msg.controlLines) {
    pid = pid || StartsWith(line, "PID: Vantrel ");
    ownId = ownId || StartsWith(line, msgId);
  }
  if (!pid || !ownId) return false;
  const std::string dateLine = ReportDateLine(reportDate);
  return std::find(msg.lines.begin(), msg.lines.end(), dateLine) != msg.lines.end();
}

int32_t FindPostedReport(const std::string& spec, const NetAddress& node,
                         const std::string& reportDate) {
  StatusOr<Area> opened = Area::Open(spec);
  if (!opened.Ok()) return 0;
  Area& area = opened.Value();
  const int32_t highest = area.HighestNumber();
  const int32_t from = std::max<int32_t>(1, highest - kNewestMessagesChecked + 1);
  // The headers first; only a message from the report's sender with its
  // subject is read whole for its control lines and date line.
  std::vector<int32_t> candidates;
  for (const Message& header : area.Headers(from)) {
    if (HasReportHeader(header)) candidates.push_back(header.number);
  }
  int32_t found = 0;
  for (const int32_t number : candidates) {
    StatusOr<Message> msg = area.Read(number);
    if (msg.Ok() && IsReportOf(msg.Value(), node, reportDate)) found = number;
  }
  area.Close();
  return found;
}

}  // namespace vantrel::run
