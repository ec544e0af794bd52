/*
 * Builds the daily statistics message and posts it to the configured message area. PostDailyReport
 * completes the header, joins type letter and path into the area spec, refuses an unknown type or
 * overlong path, looks for an earlier report, then opens the area, has ComposeDailyReport fill the
 * message, saves and closes. The ReportHeader is shared along the way: the caller prepares it,
 * PostDailyReport adds the addresses and spec, and the writers read it. A failure ends in an
 * outcome whose text also goes to io.Report.
 */
#include "run/daily_report.h"

#include "areas/area_formats.h"
#include "areas/area_limits.h"
#include "areas/area_open.h"
#include "run/display_text.h"
#include "run/failure_text.h"
#include "run/report_check.h"
#include "run/run_helpers.h"
#include "support/clock_text.h"
#include "support/cp437.h"
#include "support/text_util.h"

namespace vantrel::run {

const char kEchoTagline[] = "... Vantrel - daily statistics by the Vantrel developers, 2025";
const char kPlainTagline[] = "... Vantrel - daily statistics by the Vantrel developers, 2026";

namespace {

constexpr char kKludge = '\x01';

std::string ReportCount(uint32_t value) { return CountText(value, 27); }

void WriteMsgIdLine(MessageBase& area, const ReportHeader& header) {
  // The part after the address is the current clock time in lower-case hex, not the date the
  // report covers.
  area.WriteKludge(std::string(1, kKludge) + "MSGID: " + FormatAddressFull(header.origAddress) +
                   " " + LowerCase(HexLong(PackedNow())));
}

void WriteBody(MessageBase& area, const CallCounts& c, const std::string& reportDate) {
  // CP437 line-drawing bytes, two single then two double; the second string mirrors them to close
  // the title on the right.
  const std::string rule2 = Repeat(2, '\xC4') + Repeat(2, '\xCD');
  const std::string rule2back = Repeat(2, '\xCD') + Repeat(2, '\xC4');
  area.WriteLine("    " + rule2 + "[ Daily Report Created By Vantrel " + kVersion + " ]" +
                 rule2back);
  area.WriteLine(" ");
  area.WriteLine(" ");
  area.WriteLine(ReportDateLine(reportDate));
  area.WriteLine(" Total calls in today         - " + ReportCount(c.callsIn));
  area.WriteLine(" Total calls out today        - " + ReportCount(c.callsOut));
  area.WriteLine(" Total BBS calls today        - " + ReportCount(c.bbsCalls));
  area.WriteLine(" Total files received today   - " + ReportCount(c.filesReceived));
  area.WriteLine(" Total files sent today       - " + ReportCount(c.filesSent));
  area.WriteLine(" Total files requested        - " + ReportCount(c.filesRequested));
  area.WriteLine(" Total K-bytes received today - " + KiloBytesText(c.bytesReceived, 27) + "  ");
  area.WriteLine(" Total K-bytes sent today     - " + KiloBytesText(c.bytesSent, 27) + " ");
}

void WriteClosing(MessageBase& area, const ReportHeader& header, const StatsConfig& config) {
  const std::string tear = std::string("--- Via Vantrel v") + kVersion;
  // The closing follows the header's echoFlag, whereas the INTL line in ComposeDailyReport follows
  // config.areaKind. The echo form ends with the origin line, which carries the system name and
  // address, after the tear line.
  if (header.echoFlag) {
    area.WriteLine(" ");
    area.WriteLine("\r\n");
    area.WriteLine(kEchoTagline);
    area.WriteLine(tear);
    area.WriteLine(" * Origin: " + config.systemName + " (" + header.ownAddressText + ")");
  } else {
    area.WriteLine(" ");
    area.WriteLine(" ");
    area.WriteLine(kPlainTagline);
    area.WriteLine(tear);
  }
}

// What the area's status code means: the format's own meaning where it
// has one ("the area's counts do not match its index"), else the DOS one.
std::string AreaStatusText(char letter, uint16_t code) {
  const AreaFormat* format = FindAreaFormat(letter);
  // Three things lead to the DOS text: an unknown letter, a format without a statusText function,
  // and a function that returns null for this code. The format's own text gets the number added,
  // as in "... (error 5)".
  const char* own = format != nullptr && format->statusText != nullptr ? format->statusText(code)
                                                                      : nullptr;
  return own != nullptr ? std::string(own) + " (error " + std::to_string(code) + ")"
                        : DosErrorText(code);
}

// What a sysop runs on an area that refused the report.
std::string RepairHint(const std::string& spec) {
  return "; run vantrel-area check --repair " + Cp437ToLocale(spec);
}

// Codes that say the area is busy or may not be written, not that it is
// damaged: a repair is no help there.
bool NotDamage(uint16_t rc) {
  return rc == kDosAccessDenied || rc == kDosWriteProtected || rc == kDosSharingViolation ||
         rc == kDosLockViolation;
}

// Opens the area as OpenMessageArea does; on failure the area is disposed
// of and the result says why, else it is empty.
std::string OpenReportArea(Platform& p, MessageArea& area, const std::string& spec) {
  // The first character is the type letter and the rest the path: "Jareas/main" opens "areas/main"
  // as type J. The spec must therefore hold at least the letter.
  const std::string path = spec.substr(1);
  if (path.empty()) return "areaPath is empty";
  const std::string named = "cannot open area " + spec.substr(0, 1);
  if (!MakeMessageArea(area, spec)) return named + PathWithCause(p, path, "not enough memory");
  const uint16_t rc = area->OpenArea();
  if (rc == 0) return "";
  // Asked before the area is disposed of, because the object is needed to answer. The answer
  // separates a missing area, where the advice is to create it, from one that exists but would not
  // open.
  const bool exists = area->AreaExists();
  DisposeMessageArea(area);
  if (!exists) return named + PathWithCause(p, path, "no such area; vantrel-area create makes one");
  // The repair hint is left out for access and locking codes, so a busy area does not send the
  // sysop off to repair it.
  return named + PathWithCause(p, path, AreaStatusText(spec[0], rc)) +
         (NotDamage(rc) ? "" : RepairHint(spec));
}

}  // namespace

// PostDailyReport later sets the origin address, its text and, for a known base type, the area
// spec. Names, subject, privateFlag and destAddress are used as the caller leaves them, so a
// netmail destination has to be filled in after this reset.
void ResetReportHeader(ReportHeader& h) {
  h.areaSpec.clear();
  h.fromName = "Vantrel";
  h.toName = "SYSOP";
  h.subject = "Today's Stats";
  h.echoFlag = false;
  h.privateFlag = false;
  h.origAddress = NetAddress{};
  h.destAddress = NetAddress{};
  h.ownAddressText.clear();
}

// The area must already be open, and the caller must still save. Control lines are written ahead
// of the body and closing lines.
void ComposeDailyReport(MessageBase& area, const StatsConfig& config, const CallTotals& totals,
                        const std::string& reportDate, const ReportHeader& h) {
  area.BeginNewMessage();
  WriteMsgIdLine(area, h);
  // Kind 2 gets the two extra control lines that carry the destination and the sender's address;
  // the other kinds go without them.
  if (config.areaKind == 2) {
    const NetAddress& d = h.destAddress;
    area.WriteKludge(std::string(1, kKludge) + "INTL " + LongToStr(d.zone) + ":" +
                     LongToStr(d.net) + "/" + LongToStr(d.node) + "." + LongToStr(d.point) +
                     " " + h.ownAddressText);
    area.WriteKludge(std::string(1, kKludge) + "FLAGS DIR");
  }
  area.WriteKludge(std::string(1, kKludge) + "PID: Vantrel " + kVersion);
  WriteBody(area, totals.reportCounts, reportDate);
  WriteClosing(area, h, config);

  area.SetFromName(ProperCase(h.fromName));
  area.SetToName(ProperCase(h.toName));
  area.SetSubject(h.subject);
  area.SetPrivateFlag(h.privateFlag);
  // The message is stamped with the current time, while the body names reportDate, so a report
  // posted after midnight can show two different days.
  area.SetDateText(DateText(PackedNow()));
  area.SetTimeText(TimeText(PackedNow()));
  area.SetLocalFlag(true);
  area.SetEchoFlag(h.echoFlag);
  area.SetOrigAddress(h.origAddress);
  area.SetDestAddress(h.destAddress);
}

ReportOutcome PostDailyReport(RunIo& io, const StatsConfig& config, const CallTotals& totals,
                              const std::string& reportDate, ReportHeader& h, bool repost) {
  Platform& p = io.platform();
  // The flag is raised here but not lowered: for other kinds a value the caller set stays in
  // force.
  if (config.areaKind == 3) h.echoFlag = true;
  h.origAddress = config.nodeAddress;
  h.ownAddressText = FormatAddress(h.origAddress);

  const char letter = AreaTypeLetter(config.messageBaseType);
  // Stays null for a letter that is not S, J or F, and from then on marks the base type as
  // unknown: no spec is built and no area is opened.
  const char* using_ = nullptr;
  switch (letter) {
    case 'S': using_ = "Using A SQUISH Message Base"; break;
    case 'J': using_ = "Using A JAM Message Base     "; break;
    case 'F': using_ = "Using A *.MSG Message Base "; break;
    default: break;
  }
  if (using_ != nullptr) {
    // The whole path: a shortened one would name another area.
    h.areaSpec = letter + config.areaPath;
    Pause(p, 700);
    ShowStatus(io, using_);
  }

  MessageArea area;
  const size_t limit = AreaPathLimit(letter);
  // A path of exactly the limit passes; one character more is refused, not cut.
  const bool tooLong = using_ != nullptr && config.areaPath.size() > limit;
  const std::string tooLongText = "area path too long: " + std::to_string(config.areaPath.size()) +
                                  " characters; a " + MessageBaseTypeName(config.messageBaseType) +
                                  " area holds at most " + std::to_string(limit);
  std::string why;  // why the area is not open; empty when it is
  if (using_ == nullptr) {
    why = "messageBaseType " + std::to_string(config.messageBaseType) +
          " names no message-base format (1 *.MSG, 2 JAM, 3 Squish)";
  } else if (tooLong) {
    why = tooLongText;
  } else if (!repost) {
    // A number other than 0 is the report already there and goes back in the outcome. The area is
    // not open yet at this point, so returning leaves nothing to close. With repost set the search
    // is skipped.
    if (const int32_t number = FindPostedReport(h.areaSpec, h.origAddress, reportDate)) {
      ShowStatus(io, "Report Already Posted   ");
      Pause(p, 1000);
      return {ReportState::kAlreadyPosted, number, ""};
    }
  }
  // An earlier refusal is kept in why and bars the open, so the first cause is the one reported.
  if (why.empty() && using_ != nullptr && !tooLong) why = OpenReportArea(p, area, h.areaSpec);
  if (!why.empty()) {
    ShowStatus(io, "Unable to open " + h.areaSpec);
    if (tooLong) {
      std::string reason = tooLongText;
      // Changes the copy for the screen; why keeps its small letter because it continues "daily
      // report not posted: " below.
      reason[0] = 'A';  // a sentence on the screen
      ShowProblem(io, reason);
    }
    why = "daily report not posted: " + why;
    io.Report(why);
    Pause(p, 1000);
    return {ReportState::kNotPosted, 0, why};
  }
  // The area is open from here to CloseMessageArea, so a new early return in between would have to
  // close it too.
  ComposeDailyReport(*area, config, totals, reportDate, h);

  const uint16_t saved = area->SaveMessage();
  // The number is asked for after a successful save and before the area closes; a failed save
  // gives 0.
  const int32_t number = saved == 0 ? area->GetMsgNumber() : 0;
  ShowStatus(io, saved == 0 ? "Message Saved           " : "Error saving message    ");
  if (saved != 0) {
    why = "daily report not posted: saving it in area " + std::string(1, letter) +
          PathWithCause(p, config.areaPath, AreaStatusText(letter, saved)) + RepairHint(h.areaSpec);
    io.Report(why);
  }
  Pause(p, 1000);
  CloseMessageArea(area);
  // Both results leave after the close, so a failed save does not keep the area open.
  if (saved != 0) return {ReportState::kNotPosted, 0, why};
  return {ReportState::kPosted, number, ""};
}

}  // namespace vantrel::run
