/*
 * Compares a message as it was to be saved with the message read back, and words each difference
 * as a line of text. MessageLosses goes through the fields in a fixed order and appends to one
 * list, partly through the helpers for texts and numbers. No state outlives a call.
 */
#include "areas/message.h"

#include <cstdio>

namespace vantrel {

namespace {

void CompareText(const char* what, const std::string& wanted, const std::string& stored,
                 std::vector<std::string>& out) {
  if (wanted == stored) return;
  // Only a shorter stored text that begins the wanted one counts as cut: "Johnson" kept as "John"
  // gives "cut to 4 characters", an empty one "cut to 0 characters".
  if (stored.size() < wanted.size() && wanted.compare(0, stored.size(), stored) == 0) {
    out.push_back(std::string(what) + " cut to " + std::to_string(stored.size()) + " characters");
  } else {
    out.push_back(std::string(what) + " changed");
  }
}

void CompareNumber(const char* what, int64_t wanted, int64_t stored, std::vector<std::string>& out) {
  if (wanted != stored) out.push_back(std::string(what) + " " + std::to_string(wanted) + " not kept");
}

std::string DateTimeText(const DateTime& dt) {
  char text[48];  // six numbers of at most five digits and their separators
  // The widths are minimums: a year of 65535 still prints all five digits.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", dt.year, dt.month, dt.day,
                dt.hour, dt.minute, dt.second);
  return text;
}

}  // namespace

const char* FlagName(Flag flag) {
  switch (flag) {
    case Flag::kLocal: return "local";
    case Flag::kHold: return "hold";
    case Flag::kReceived: return "received";
    case Flag::kPrivate: return "private";
    case Flag::kCrash: return "crash";
    case Flag::kDirect: return "direct";
    case Flag::kKillSent: return "killSent";
    case Flag::kSent: return "sent";
    case Flag::kFileAttach: return "fileAttach";
    case Flag::kReceiptRequest: return "receiptRequest";
    case Flag::kAuditRequest: return "auditRequest";
    case Flag::kIsReceipt: return "isReceipt";
    case Flag::kFileRequest: return "fileRequest";
  }
  return "unknown";
}

std::vector<std::string> MessageLosses(const Message& wanted, const Message& stored) {
  std::vector<std::string> out;
  CompareText("from", wanted.from, stored.from, out);
  CompareText("to", wanted.to, stored.to, out);
  CompareText("subject", wanted.subject, stored.subject, out);
  if (wanted.orig != stored.orig) {
    out.push_back("origin " + FormatAddressFull(wanted.orig) + " kept as " +
                  FormatAddressFull(stored.orig));
  }
  if (wanted.dest != stored.dest) {
    out.push_back("destination " + FormatAddressFull(wanted.dest) + " kept as " +
                  FormatAddressFull(stored.dest));
  }
  if (wanted.written && wanted.written != stored.written) {
    DateTime minute = *wanted.written;
    minute.second = 0;
    // An unset stored date never equals a set one, so it goes to the other branch. 10:15:42 kept
    // as 10:15:00 lost only its seconds; kept as 10:15:40 it is reported with both dates.
    if (stored.written == minute) {
      out.push_back("seconds of the time dropped");
    } else {
      out.push_back("date written " + DateTimeText(*wanted.written) + " kept as " +
                    (stored.written ? DateTimeText(*stored.written) : std::string("no date")));
    }
  }
  // A flag missing from kAllFlags would be lost without a line here.
  for (Flag flag : kAllFlags) {
    if (wanted.flags.Has(flag) && !stored.flags.Has(flag)) {
      out.push_back(std::string("flag ") + FlagName(flag) + " dropped");
    } else if (!wanted.flags.Has(flag) && stored.flags.Has(flag)) {
      out.push_back(std::string("flag ") + FlagName(flag) + " added");
    }
  }
  CompareNumber("cost", wanted.cost, stored.cost, out);
  CompareNumber("reply-to number", wanted.replyTo, stored.replyTo, out);
  CompareNumber("first-reply number", wanted.firstReply, stored.firstReply, out);
  CompareNumber("next-reply number", wanted.nextReply, stored.nextReply, out);
  // Every wanted control line, in order; lines the format added between
  // them (INTL, FMPT) are its own.
  size_t at = 0;
  for (const std::string& line : wanted.controlLines) {
    // The search starts after the last match, and a miss leaves that place as it was. Wanted A, B
    // against stored B, A finds A at index 1, so B is reported; a line wanted twice must be stored
    // twice.
    size_t found = at;
    while (found < stored.controlLines.size() && stored.controlLines[found] != line) ++found;
    if (found == stored.controlLines.size()) {
      out.push_back("control line \"" + line + "\" not kept");
    } else {
      at = found + 1;
    }
  }
  if (wanted.lines != stored.lines) {
    size_t first = 0;
    while (first < wanted.lines.size() && first < stored.lines.size() &&
           wanted.lines[first] == stored.lines[first]) {
      ++first;
    }
    out.push_back("text differs from line " + std::to_string(first + 1) + " on");
  }
  return out;
}

}  // namespace vantrel
