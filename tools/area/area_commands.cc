#include "area/area_commands.h"

#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "area/json_view.h"
#include "area/message_view.h"
#include "area/text_view.h"
#include "jam/jam_status.h"
#include "msgbase/area_check.h"
#include "msgbase/area_limits.h"
#include "msgbase/area_open.h"
#include "support/file_access.h"
#include "support/posix_platform.h"
#include "squish/squish_message_base.h"
#include "support/clock_text.h"
#include "support/cp437.h"
#include "support/text_util.h"

namespace vantrel::area_tool {

namespace {

// Watches the answers to the area lock while a command runs, so that a
// status 5 can be told apart: the lock refused after all its retries, or
// access denied.
class LockWatch : public PosixPlatform {
 public:
  uint16_t LockRegion(FileHandle handle, uint32_t offset, uint32_t length) override {
    lastLockAnswer = PosixPlatform::LockRegion(handle, offset, length);
    return lastLockAnswer;
  }
  uint16_t lastLockAnswer = 0;
};

LockWatch* watch = nullptr;

bool LockWasRefused() { return watch != nullptr && watch->lastLockAnswer == kDosLockViolation; }

// The cause of a failure as a sysop can act on it, with its code.
std::string Cause(uint16_t code, const std::string& spec) {
  const std::string tail = " (error " + std::to_string(code) + ")";
  const bool jam = !spec.empty() && (spec[0] == 'J' || spec[0] == 'j');
  const uint32_t lockSeconds = kRetryCount * kLockRetryDelay / 1000;
  switch (code) {
    case kDosFileNotFound: return "not found" + tail;
    case kDosPathNotFound: return "path not found" + tail;
    case kDosTooManyOpenFiles: return "too many open files" + tail;
    case kDosAccessDenied:
      if (LockWasRefused()) {
        return "area locked by another program for " + std::to_string(lockSeconds) + " s" + tail;
      }
      return "access denied" + tail;
    case kDosWriteProtected: return "read-only file system" + tail;
    case kDosGeneralFailure: return "input/output error" + tail;
    case kDosDiskFull:
    case kDosShortWrite: return "disk full" + tail;
    default: break;
  }
  if (jam) {
    switch (code) {
      case kJamNotAnArea: return "not a JAM area" + tail;
      case kJamBadHeader: return "the index does not point at this message's header" + tail;
      case kJamNoMemory: return "out of memory" + tail;
      case kJamNumbersExhausted: return "no message numbers left" + tail;
      case kJamHeaderFull: return "control lines, names and subject do not fit one header" + tail;
      case kJamFileLimit: return "an area file reached the 4 GiB limit" + tail;
      default: break;
    }
  }
  if (!spec.empty() && (spec[0] == 'S' || spec[0] == 's')) {
    switch (code) {
      case kSquishNoIndex: return "no index file (.sqi)" + tail;
      case kSquishAreaExists: return "the area exists already" + tail;
      case kSquishPathTooLong: return "the base path does not fit 80 characters" + tail;
      case kSquishNoMemory: return "out of memory" + tail;
      case kSquishBadHeader: return "not a Squish area (base header)" + tail;
      case kSquishDamaged: return "the area is damaged; vantrel-area check shows where" + tail;
      case kSquishIdsExhausted: return "no message ids left" + tail;
      default: break;
    }
  }
  return "error " + std::to_string(code);
}

// An open area that is closed when the command ends, however it ends.
class OpenedArea {
 public:
  OpenedArea() = default;
  ~OpenedArea() { Close(); }
  OpenedArea(const OpenedArea&) = delete;
  OpenedArea& operator=(const OpenedArea&) = delete;

  // Opens the area; "" when it is open, else why not.
  std::string Open(const std::string& spec) {
    if (!MakeMessageArea(area_, spec)) return "no such kind of area";
    const uint16_t status = area_->OpenArea();
    if (status == 0) return "";
    DisposeMessageArea(area_);
    return Cause(status, spec);
  }
  // True when the area closed cleanly (or was not open).
  bool Close() { return area_ ? CloseMessageArea(area_) : true; }
  MessageBase& operator*() { return *area_; }
  MessageBase* operator->() { return area_.get(); }

 private:
  MessageArea area_;
};

int Fail(std::ostream& err, const std::string& why) {
  err << "vantrel-area: " << why << "\n";
  return kExitFailed;
}

int Refuse(std::ostream& err, const std::string& why) {
  err << "vantrel-area: " << why << "\n";
  return kExitUsage;
}

// Opens the area of the command; "" when it is open, else the complaint.
std::string OpenFor(OpenedArea& area, const Arguments& args) {
  const std::string why = area.Open(args.spec);
  return why.empty() ? why : "cannot open area " + args.spec + ": " + why;
}

// Puts the area on message `number` and reads its header; false when the
// area's index holds no such message (never saved, or deleted).
bool ReadMessage(MessageBase& area, int32_t number) {
  area.SeekFrom(number);
  if (!area.PositionValid()) return false;
  area.ReadHeader();
  return area.GetMsgNumber() == number;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

int Create(const Arguments& args, std::ostream& err) {
  MessageArea area;
  if (!MakeMessageArea(area, args.spec)) return Fail(err, "cannot use area " + args.spec);
  // Creating over an existing area would start its numbering and counters
  // afresh under the feet of every program that uses it.
  if (area->AreaExists()) {
    DisposeMessageArea(area);
    return Fail(err, "area " + args.spec + " already exists");
  }
  const uint16_t status = area->CreateArea(args.maxMessages, args.keepDays);
  DisposeMessageArea(area);
  if (status != 0) {
    return Fail(err, "cannot create area " + args.spec + ": " + Cause(status, args.spec));
  }
  return kExitOk;
}

int List(const Arguments& args, std::ostream& out, std::ostream& err) {
  OpenedArea area;
  if (const std::string why = OpenFor(area, args); !why.empty()) return Fail(err, why);
  std::vector<MessageView> messages;
  for (area->SeekFrom(1); area->PositionValid(); area->SeekNext()) {
    area->ReadHeader();
    messages.push_back(ViewHeader(*area));
  }
  out << (args.json ? ListJson(messages) : ListText(messages));
  return kExitOk;
}

int Read(const Arguments& args, std::ostream& out, std::ostream& err) {
  OpenedArea area;
  if (const std::string why = OpenFor(area, args); !why.empty()) return Fail(err, why);
  if (!ReadMessage(*area, args.number)) {
    return Fail(err, "area " + args.spec + " holds no message " + std::to_string(args.number));
  }
  MessageView view = ViewHeader(*area);
  ViewText(*area, view);
  out << (args.json ? MessageJson(view) : MessageText(view));
  return kExitOk;
}

int Delete(const Arguments& args, std::ostream& err) {
  OpenedArea area;
  if (const std::string why = OpenFor(area, args); !why.empty()) return Fail(err, why);
  const std::string what = "message " + std::to_string(args.number);
  // A *.MSG message is its file: it stays current by number after the file
  // is gone, and is deleted when the file is.
  const bool oneFilePerMessage = args.spec[0] == 'F' || args.spec[0] == 'f';
  if (!ReadMessage(*area, args.number)) {
    // A delete cut short leaves the message marked deleted in its header
    // while the index still names it; deleting again finishes it.
    area->SetPosition(args.number);
    area->ReadHeader();
    if (oneFilePerMessage || area->GetMsgNumber() != args.number || !area->GetDeletedFlag()) {
      return Fail(err, "area " + args.spec + " holds no " + what);
    }
  }
  area->DeleteMessage();
  // DeleteMessage reports nothing; the area itself tells whether it worked.
  area->SetPosition(args.number);
  area->ReadHeader();
  const bool stillThere = oneFilePerMessage ? !area->GetDeletedFlag() : area->GetMsgNumber() == args.number;
  if (stillThere) {
    return Fail(err, "could not delete " + what +
                         (LockWasRefused() ? ": " + Cause(kDosAccessDenied, args.spec) : ""));
  }
  if (!area.Close()) return Fail(err, "could not close area " + args.spec);
  return kExitOk;
}

int Count(const Arguments& args, std::ostream& out, std::ostream& err) {
  OpenedArea area;
  if (const std::string why = OpenFor(area, args); !why.empty()) return Fail(err, why);
  out << area->CountMessages() << "\n";
  return kExitOk;
}

int LastRead(const Arguments& args, std::ostream& out, std::ostream& err) {
  OpenedArea area;
  if (const std::string why = OpenFor(area, args); !why.empty()) return Fail(err, why);
  if (!args.hasNumber) {
    out << area->GetLastRead(args.user) << "\n";
    return kExitOk;
  }
  area->SetLastRead(args.user, args.number);
  if (area->GetLastRead(args.user) != args.number) {
    return Fail(err, "could not store the last-read message" +
                         (LockWasRefused() ? ": " + Cause(kDosAccessDenied, args.spec) : ""));
  }
  return kExitOk;
}

int Post(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
  const auto fromName = Utf8ToCp437(args.fromName);
  const auto toName = Utf8ToCp437(args.toName);
  const auto subject = Utf8ToCp437(args.subject);
  if (!fromName || !toName || !subject) {
    return Refuse(err, "names and subject must be UTF-8 text that code page 437 can hold");
  }
  std::vector<std::string> kludges;
  for (const std::string& line : args.kludges) {
    auto converted = Utf8ToCp437(line);
    if (!converted) return Refuse(err, "--kludge lines must be text that code page 437 can hold");
    kludges.push_back(std::string(1, kControlChar) + *converted);
  }
  const std::string input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A text that could not be read whole is never stored.
  if (in.bad()) return Fail(err, "cannot read the message text from standard input");
  const auto body = Utf8ToCp437(input);
  if (!body) return Fail(err, "the message text must be UTF-8 that code page 437 can hold");

  OpenedArea area;
  if (const std::string why = OpenFor(area, args); !why.empty()) return Fail(err, why);
  area->BeginNewMessage();
  for (const std::string& kludge : kludges) area->WriteKludge(kludge);
  for (const std::string& line : SplitLines(*body)) area->WriteLine(line);

  // The header in the order the daily report sets it.
  area->SetFromName(*fromName);
  area->SetToName(*toName);
  area->SetSubject(*subject);
  area->SetPrivateFlag(args.privateFlag);
  const DosDateTime now = PackedNow();
  area->SetDateText(DateText(now));
  area->SetTimeText(TimeText(now));
  area->SetLocalFlag(true);
  area->SetMailKind(static_cast<uint8_t>(args.kind));
  if (args.kind == MailKind::kEcho) area->SetEchoFlag(true);
  area->SetOrigAddress(args.origAddress);
  area->SetDestAddress(args.destAddress);

  // A Squish message holds a fixed number of characters; a longer text is
  // refused rather than stored without its end.
  if (const auto* squish = dynamic_cast<const SquishMessageBase*>(&*area);
      squish != nullptr && squish->TextWasCut()) {
    return Fail(err, "the message text is longer than a Squish message holds (" +
                         std::to_string(kSquishTextLimit) + " characters)");
  }
  const uint16_t status = area->SaveMessage();
  if (status != 0) return Fail(err, "could not save the message: " + Cause(status, args.spec));
  const int32_t number = area->GetMsgNumber();
  if (!area.Close()) return Fail(err, "could not close area " + args.spec);
  out << number << "\n";
  return kExitOk;
}

int Check(const Arguments& args, std::ostream& out, std::ostream& err) {
  const AreaCheck check = CheckMessageArea(args.spec, args.repair);
  for (const std::string& problem : check.problems) out << problem << "\n";
  for (const std::string& repair : check.repairs) out << "repaired: " << repair << "\n";
  if (check.status != 0) {
    return Fail(err, "cannot check area " + args.spec + ": " + Cause(check.status, args.spec));
  }
  if (check.problems.empty()) {
    out << "area " << args.spec << " is clean\n";
    return kExitOk;
  }
  if (!args.repair) return kExitFailed;
  // What the repair left is looked at afresh.
  const AreaCheck after = CheckMessageArea(args.spec, false);
  for (const std::string& problem : after.problems) out << "not repaired: " << problem << "\n";
  if (!after.Clean()) return kExitFailed;
  out << "area " << args.spec << " is clean\n";
  return kExitOk;
}

}  // namespace

int RunCommand(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
  // A path longer than its format holds is refused, never cut to the name
  // of another area.
  if (const size_t limit = AreaPathLimit(args.spec[0]); limit > 0 && args.spec.size() - 1 > limit) {
    return Refuse(err, "area path longer than " + std::to_string(limit) + " characters");
  }
  LockWatch lockWatch;
  ScopedPlatform scoped(lockWatch);
  watch = &lockWatch;
  struct Unwatch {
    ~Unwatch() { watch = nullptr; }
  } unwatch;
  // A Squish base path that does not fit is refused, never cut to the name
  // of another area.
  {
    MessageArea probe;
    const bool squishLetter = !args.spec.empty() && (args.spec[0] == 'S' || args.spec[0] == 's');
    const bool made = MakeMessageArea(probe, args.spec);
    const auto* squish = made ? dynamic_cast<const SquishMessageBase*>(probe.get()) : nullptr;
    if (squishLetter) {
      if (args.spec.size() - 1 > kSquishBasePathLimit ||
          (squish != nullptr && squish->BasePath().size() > kSquishBasePathLimit)) {
        return Refuse(err, "Squish area path longer than " + std::to_string(kSquishBasePathLimit) +
                               " characters once made absolute");
      }
    }
  }
  switch (args.command) {
    case Command::kCheck:
      return Check(args, out, err);
    case Command::kCreate:
      return Create(args, err);
    case Command::kList:
      return List(args, out, err);
    case Command::kRead:
      return Read(args, out, err);
    case Command::kPost:
      return Post(args, in, out, err);
    case Command::kDelete:
      return Delete(args, err);
    case Command::kCount:
      return Count(args, out, err);
    case Command::kLastRead:
      return LastRead(args, out, err);
  }
  return kExitUsage;
}

}  // namespace vantrel::area_tool
