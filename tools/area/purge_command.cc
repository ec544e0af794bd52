/*
 * Runs the purge and pack commands. Each passes the area spec and a progress sink to one library
 * call, clears the progress line, then turns the returned report into a single line on `out` with
 * kExitOk. A failed status goes through Failed instead, which writes to `err` and picks the exit
 * code. A dry run takes the same path, and the report is then worded as what would happen.
 */
#include "area/purge_command.h"

#include <ostream>
#include <string>

#include "area/area_commands.h"
#include "area/cause.h"
#include "area/progress.h"
#include "areas/area_purge.h"
#include "msgbase/message_base.h"

namespace vantrel::area_tool {

namespace {

// What went wrong, with the cause in the words every command uses.
std::string FailureText(const Status& status, const std::string& spec) {
  const uint16_t code = status.AreaCode();
  // Without an area code there is no cause to look up, so the status text stands alone.
  if (code == 0) return status.Text();
  if (code == kMessageDamaged) {
    return status.Text() + ": the area is damaged; vantrel-area check shows where (error " +
           std::to_string(code) + ")";
  }
  return status.Text() + ": " + Cause(code, spec);
}

int Failed(std::ostream& err, const Status& status, const std::string& spec) {
  // Both tests must hold: a not-found status that NothingThere does not confirm falls through to
  // the general text with its cause.
  if (status.IsNotFound() && NothingThere(status.AreaCode(), spec)) {
    err << "vantrel-area: " << NoSuchAreaText(spec) << "\n";
    return kExitFailed;
  }
  err << "vantrel-area: " << FailureText(status, spec) << "\n";
  return status.Code() == StatusCode::kInvalidArgument ? kExitUsage : kExitFailed;
}

// Joins the limits in the report; one that is not above zero is left out. With keepDays 30 and
// maxMessages 1 the text is "older than 30 days, beyond 1 message". An empty result tells RunPurge
// that no limit applied.
std::string Limits(const PurgeReport& report) {
  std::string text;
  if (report.keepDays > 0) {
    text =
        "older than " + std::to_string(report.keepDays) + (report.keepDays == 1 ? " day" : " days");
  }
  if (report.maxMessages > 0) {
    if (!text.empty()) text += ", ";
    text += "beyond " + std::to_string(report.maxMessages) +
            (report.maxMessages == 1 ? " message" : " messages");
  }
  return text;
}

}  // namespace

int RunPurge(const Arguments& args, std::ostream& out, std::ostream& err) {
  PurgeOptions options;
  options.keepDays = args.purgeKeepDays;
  options.maxMessages = args.purgeMaxMessages;
  options.dryRun = args.dryRun;
  ProgressLine progress("purge", args.quiet);
  const PurgeReport report = PurgeArea(args.spec, options, progress.Sink());
  // Must come before anything is written: the destructor would clear the line only on return,
  // after the result or error text.
  progress.Finish();
  if (!report.status.Ok()) return Failed(err, report.status, args.spec);
  const std::string limits = Limits(report);
  out << "area " << args.spec << ": ";
  if (limits.empty()) {
    out << "no limits given, and the area keeps none: nothing removed\n";
    return kExitOk;
  }
  out << (args.dryRun ? "would remove " : "removed ") << report.removed << " of " << report.messages
      << " messages (" << limits;
  if (report.skipCount > 0) out << "; the first " << report.skipCount << " kept";
  out << ")";
  // The numbers mean something only when a message was removed. First 5 and last 9 print "numbers
  // 5 to 9"; equal ends print one number.
  if (report.removed > 0) {
    out << ", numbers " << report.firstRemoved;
    if (report.lastRemoved != report.firstRemoved) out << " to " << report.lastRemoved;
  }
  out << "\n";
  return kExitOk;
}

int RunPack(const Arguments& args, std::ostream& out, std::ostream& err) {
  ProgressLine progress("pack", args.quiet);
  const PackReport report = PackArea(args.spec, args.dryRun, progress.Sink());
  progress.Finish();
  if (!report.status.Ok()) return Failed(err, report.status, args.spec);
  const PackResult& r = report.result;
  out << "area " << args.spec << ": ";
  if (!r.packable) {
    out << r.messages << " messages; a *.MSG area keeps no space of deleted messages: "
        << "nothing to reclaim\n";
    return kExitOk;
  }
  // Returning here also keeps the difference printed below above zero: 5000 bytes before and 4200
  // after give 800.
  if (r.bytesAfter >= r.bytesBefore) {
    out << r.messages << " messages, " << r.bytesBefore << " bytes: nothing to reclaim\n";
    return kExitOk;
  }
  out << r.messages << " messages; " << (args.dryRun ? "would remove " : "removed ")
      << r.deletedRemoved << " deleted, " << (args.dryRun ? "would reclaim " : "reclaimed ")
      << r.bytesBefore - r.bytesAfter << " bytes (" << r.bytesBefore << " to " << r.bytesAfter
      << ")\n";
  return kExitOk;
}

}  // namespace vantrel::area_tool
