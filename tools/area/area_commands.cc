#include "area/area_commands.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "area/cause.h"
#include "area/copy_command.h"
#include "area/cp437_input.h"
#include "area/json_view.h"
#include "area/message_view.h"
#include "area/shown.h"
#include "area/progress.h"
#include "area/purge_command.h"
#include "area/text_view.h"
#include "areas/area.h"
#include "areas/area_copy.h"
#include "areas/area_formats.h"
#include "areas/area_limits.h"
#include "areas/area_open.h"
#include "msgbase/area_check.h"
#include "support/dos_error_text.h"
#include "support/file_access.h"
#include "support/posix_platform.h"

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

}  // namespace

std::string Cause(uint16_t code, const std::string& spec) {
  const std::string tail = " (error " + std::to_string(code) + ")";
  const uint32_t lockSeconds = kRetryCount * kLockRetryDelay / 1000;
  if (code == kDosAccessDenied && LockWasRefused()) {
    return "area locked by another program for " + std::to_string(lockSeconds) + " s" + tail;
  }
  // A code the format gives a meaning of its own first, then the shared
  // DOS codes.
  if (const AreaFormat* format = spec.empty() ? nullptr : FindAreaFormat(spec[0])) {
    if (const char* text = format->statusText(code)) return text + tail;
  }
  if (const char* text = DosErrorName(code)) return text + tail;
  return "error " + std::to_string(code);
}

bool NothingThere(uint16_t code, const std::string& spec) {
  if (code == kDosOk || code == kDosFileNotFound || code == kDosPathNotFound) return true;
  if (const AreaFormat* format = FindAreaFormat(spec[0]); format && format->statusText(code)) {
    return true;
  }
  return DosErrorName(code) == nullptr;
}

std::string NoSuchAreaText(const std::string& spec) {
  return "cannot open area " + spec + ": no such area; vantrel-area create " + spec +
         " makes one";
}

bool AreaIsMissing(const std::string& spec) {
  const StatusOr<Area> area = Area::Open(spec);
  return !area.Ok() && area.GetStatus().IsNotFound() &&
         NothingThere(area.GetStatus().AreaCode(), spec);
}

namespace {

// ": CAUSE" for a change the area could not make, as `post` names it; ""
// when the area gave no code.
std::string CauseOf(const Status& status, const std::string& spec) {
  if (status.AreaCode() != 0) return ": " + Cause(status.AreaCode(), spec);
  return LockWasRefused() ? ": " + Cause(kDosAccessDenied, spec) : "";
}

int Fail(std::ostream& err, const std::string& why) {
  err << "vantrel-area: " << why << "\n";
  return kExitFailed;
}

int Refuse(std::ostream& err, const std::string& why) {
  err << "vantrel-area: " << why << "\n";
  return kExitUsage;
}

// "SPEC starts with J (JAM), S (Squish) or F (*.MSG), then the path", from
// the formats there are.
std::string SpecLettersText() {
  std::string letters;
  const auto formats = AreaFormats();
  for (size_t i = 0; i < formats.size(); ++i) {
    if (i > 0) letters += i + 1 == formats.size() ? " or " : ", ";
    letters += std::string(1, formats[i]->letter) + " (" + formats[i]->name + ")";
  }
  return "SPEC starts with " + letters + ", then the path";
}

// A failure of the area API as vantrel-area reports it: `what` and the
// cause with its code; a spec the format cannot take is a usage
// error.
int Report(std::ostream& err, const std::string& what, const Status& status,
           const std::string& spec) {
  if (status.Code() == StatusCode::kInvalidArgument) return Refuse(err, status.Text());
  if (status.AreaCode() == 0) return Fail(err, what + ": " + status.Text());
  return Fail(err, what + ": " + Cause(status.AreaCode(), spec));
}

// A message the area could not read whole, as the commands name it:
// "damaged (header signature)", "cannot be read (header: input/output
// error (error 31))".
std::string FaultText(const ReadFault& fault, const std::string& spec) {
  if (fault.code == kMessageDamaged) return "damaged (" + Shown(fault.what) + ")";
  return "cannot be read (" + Shown(fault.what) + ": " + Cause(fault.code, spec) + ")";
}

std::string FaultText(const Status& status, const std::string& spec) {
  return FaultText(ReadFault{0, status.AreaCode(), status.Text()}, spec);
}

// "message 3: damaged (header signature); vantrel-area check SPEC".
std::string FaultLine(int32_t number, const std::string& text, const std::string& spec) {
  const std::string name =
      number == 0 ? std::string("a message of unknown number") : "message " + std::to_string(number);
  return "vantrel-area: " + name + ": " + text + "; vantrel-area check " + spec + "\n";
}


// The area of the command, open; none after the complaint, with the exit
// code in `code`.
std::optional<Area> OpenFor(const Arguments& args, std::ostream& err, int& code) {
  StatusOr<Area> area = Area::Open(args.spec);
  if (area.Ok()) return std::move(area).Value();
  if (area.GetStatus().IsNotFound() && NothingThere(area.GetStatus().AreaCode(), args.spec)) {
    code = Fail(err, NoSuchAreaText(args.spec));
    return std::nullopt;
  }
  code = Report(err, "cannot open area " + args.spec, area.GetStatus(), args.spec);
  return std::nullopt;
}

// Why closing failed, or 0 for a clean close.
int CloseFor(Area& area, std::ostream& err) {
  if (!area.Close().Ok()) return Fail(err, "could not close area " + area.Spec());
  return kExitOk;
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
  StatusOr<Area> area = Area::Create(args.spec, AreaLimits{args.maxMessages, args.keepDays});
  if (!area.Ok()) {
    if (area.GetStatus().Code() == StatusCode::kAlreadyExists) {
      return Fail(err, "area " + args.spec + " already exists");
    }
    return Report(err, "cannot create area " + args.spec, area.GetStatus(), args.spec);
  }
  return CloseFor(*area, err);
}

// The number of the first of the last `count` messages of the area, found
// from its end; 0 when the area holds none.
int32_t FirstOfLast(Area& area, int32_t count) {
  MessageBase& base = area.Base();
  base.SeekFrom(base.GetHighestNumber());
  if (!base.PositionValid()) base.SeekPrevious();
  int32_t first = 0;
  int32_t seen = 0;
  int32_t below = INT32_MAX;  // numbers only fall: a damaged area cannot make this repeat
  while (seen < count && base.PositionValid()) {
    base.ReadHeader();
    const int32_t number = base.GetMsgNumber();
    if (number >= below) break;
    below = number;
    if (!base.GetDeletedFlag()) {
      first = number;
      ++seen;
    }
    base.SeekPrevious();
  }
  // The iteration that follows reads these messages again and names what
  // it cannot read there.
  base.TakeReadFaults();
  return first;
}

// The progress line of `list` is redrawn after each message, and cleared
// before a line is written to the terminal it shares.
int List(const Arguments& args, std::ostream& out, std::ostream& err, ProgressLine& progress) {
  int code = kExitFailed;
  std::optional<Area> area = OpenFor(args, err, code);
  if (!area) return code;
  int32_t from = args.from;
  if (args.last > 0) from = std::max(from, FirstOfLast(*area, args.last));
  const bool json = args.json || args.jsonLines;
  JsonStream stream(out, args.jsonLines);
  if (!json) out << ListHeading();
  const int64_t total = area->Count();
  size_t shown = 0;
  int damaged = 0;
  MessageRange headers = area->Headers(from);
  for (MessageIterator it = headers.begin();; ++it) {
    for (const ReadFault& fault : it.Faults()) {
      progress.Finish();
      err << FaultLine(fault.number, FaultText(fault, args.spec), args.spec);
      ++damaged;
    }
    if (it == std::default_sentinel) break;
    // Each step leaves the message's header loaded in the area.
    const MessageView view = ViewHeader(area->Base());
    // The listing itself may go to the same terminal.
    if (progress.Shown()) progress.Finish();
    if (json) {
      stream.AddHeader(view);
    } else {
      out << ListRow(view);
    }
    ++shown;
    progress.Update(static_cast<uint64_t>(shown) + static_cast<uint64_t>(damaged),
                    static_cast<uint64_t>(total));
    if (args.limit > 0 && shown >= static_cast<size_t>(args.limit)) break;
  }
  progress.Finish();
  if (json) {
    stream.Finish();
  } else {
    out << ListTotal(shown);
  }
  return damaged > 0 ? kExitFailed : kExitOk;
}

int Read(const Arguments& args, std::ostream& out, std::ostream& err) {
  int code = kExitFailed;
  std::optional<Area> area = OpenFor(args, err, code);
  if (!area) return code;
  // One message with --json is one object, as it always was; several are
  // an array.
  const bool json = args.json || args.jsonLines;
  const bool oneObject = args.json && args.numbers.size() == 1;
  JsonStream stream(out, args.jsonLines);
  int result = kExitOk;
  size_t shown = 0;
  for (const int32_t number : args.numbers) {
    const StatusOr<Message> read = area->Read(number);
    if (!read.Ok()) {
      const Status& why = read.GetStatus();
      if (why.IsNotFound()) {
        Fail(err, "area " + args.spec + " holds no message " + std::to_string(number));
      } else if (why.IsDamaged() || why.Code() == StatusCode::kIOError) {
        err << FaultLine(number, FaultText(why, args.spec), args.spec);
      } else {
        Report(err, "cannot read message " + std::to_string(number), why, args.spec);
      }
      result = kExitFailed;
      continue;
    }
    // Read leaves the message's header loaded in the area.
    MessageView view = ViewHeader(area->Base());
    ViewText(area->Base(), view);
    if (oneObject) {
      out << MessageJson(view, read->written);
    } else if (json) {
      stream.AddMessage(view, read->written);
    } else {
      out << (shown > 0 ? "\n" : "") << MessageText(view);
    }
    ++shown;
  }
  if (json && !oneObject) stream.Finish();
  return result;
}

int Delete(const Arguments& args, std::ostream& err) {
  int code = kExitFailed;
  std::optional<Area> area = OpenFor(args, err, code);
  if (!area) return code;
  const std::string what = "message " + std::to_string(args.number);
  const Status deleted = area->Delete(args.number);
  if (deleted.IsNotFound()) return Fail(err, "area " + args.spec + " holds no " + what);
  if (!deleted.Ok()) return Fail(err, "could not delete " + what + CauseOf(deleted, args.spec));
  return CloseFor(*area, err);
}

int Count(const Arguments& args, std::ostream& out, std::ostream& err) {
  int code = kExitFailed;
  std::optional<Area> area = OpenFor(args, err, code);
  if (!area) return code;
  out << area->Count() << "\n";
  return kExitOk;
}

int LastRead(const Arguments& args, std::ostream& out, std::ostream& err) {
  int code = kExitFailed;
  std::optional<Area> area = OpenFor(args, err, code);
  if (!area) return code;
  if (!args.hasNumber) {
    out << area->LastRead(args.user) << "\n";
    return kExitOk;
  }
  if (const Status stored = area->SetLastRead(args.user, args.number); !stored.Ok()) {
    return Fail(err, "could not store the last-read message" + CauseOf(stored, args.spec));
  }
  return kExitOk;
}

int Post(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
  Message msg;
  std::string problem;
  for (const auto& [option, given, target] :
       {std::tuple{"--from", &args.fromName, &msg.from}, std::tuple{"--to", &args.toName, &msg.to},
        std::tuple{"--subject", &args.subject, &msg.subject}}) {
    auto converted = ToCp437(*given, args.transliterate, problem);
    if (!converted) return Refuse(err, std::string(option) + ": " + problem);
    *target = std::move(*converted);
  }
  for (size_t i = 0; i < args.kludges.size(); ++i) {
    auto converted = ToCp437(args.kludges[i], args.transliterate, problem);
    if (!converted) return Refuse(err, "--kludge " + std::to_string(i + 1) + ": " + problem);
    msg.controlLines.push_back(std::move(*converted));
  }
  const std::string input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A text that could not be read whole is never stored.
  if (in.bad()) return Fail(err, "cannot read the message text from standard input");
  const std::vector<std::string> lines = SplitLines(input);
  for (size_t i = 0; i < lines.size(); ++i) {
    auto converted = ToCp437(lines[i], args.transliterate, problem);
    if (!converted) {
      return Fail(err, "line " + std::to_string(i + 1) + " of the message text: " + problem);
    }
    msg.lines.push_back(std::move(*converted));
  }
  msg.flags = Flags{Flag::kLocal}.Set(Flag::kPrivate, args.privateFlag);
  msg.kind = args.kind;
  msg.orig = args.origAddress;
  msg.dest = args.destAddress;

  int code = kExitFailed;
  std::optional<Area> area = OpenFor(args, err, code);
  if (!area) return code;
  const StatusOr<int32_t> number = area->Save(msg);
  if (!number.Ok()) {
    const Status& why = number.GetStatus();
    // A text the format would cut is refused whole.
    if (why.Code() == StatusCode::kInvalidArgument) return Fail(err, why.Text());
    // Stored all the same, and said so: posting again would store it twice.
    if (const AreaFormat* format = FindAreaFormat(args.spec[0]);
        why.AreaCode() != 0 && why.AreaCode() == format->storedDespite) {
      return Fail(err, why.Text() + ": " + Cause(why.AreaCode(), args.spec));
    }
    return Fail(err, "could not save the message: " + Cause(why.AreaCode(), args.spec));
  }
  if (const int closed = CloseFor(*area, err); closed != kExitOk) return closed;
  out << *number << "\n";
  return kExitOk;
}

int Copy(const Arguments& args, std::ostream& out, std::ostream& err) {
  int code = kExitFailed;
  std::optional<Area> source = OpenFor(args, err, code);
  if (!source) return code;
  if (FindAreaFormat(args.target[0]) == nullptr) return Refuse(err, "TARGET: " + SpecLettersText());
  StatusOr<Area> target = Area::Open(args.target);
  if (!target.Ok() && target.GetStatus().IsNotFound()) target = Area::Create(args.target);
  if (!target.Ok()) {
    return Report(err, "cannot open area " + args.target, target.GetStatus(), args.target);
  }
  const std::string& targetSpec = args.target;
  CopyRun run;
  run.options.kind = args.copyKind;
  run.skipDamaged = args.skipDamaged;
  run.cause = [&targetSpec](const Status& status) {
    if (status.IsDamaged()) return FaultText(status, targetSpec);
    if (status.AreaCode() == 0) return Shown(status.Text());
    return Cause(status.AreaCode(), targetSpec);
  };
  run.fault = [&args](const ReadFault& fault) { return FaultText(fault, args.spec); };
  ProgressLine progress("copy", args.quiet);
  run.step = [&progress](int64_t done, int64_t total) {
    progress.Update(static_cast<uint64_t>(done), static_cast<uint64_t>(total));
  };
  run.beforeLine = [&progress] { progress.Finish(); };
  if (!CopyMessages(*source, *target, out, err, run)) return kExitFailed;
  return CloseFor(*target, err);
}

int Check(const Arguments& args, std::ostream& out, std::ostream& err) {
  AreaCheck check;
  {
    ProgressLine progress("check", args.quiet);
    check = CheckMessageArea(args.spec, args.repair, progress.Sink());
  }
  // An area that is not there is said to be so, as every command says it,
  // rather than by the first file the check missed.
  if (check.status != 0 && AreaIsMissing(args.spec)) return Fail(err, NoSuchAreaText(args.spec));
  // The problems name what the area holds (file names among them), so
  // they are shown with their control characters as '.'.
  for (const std::string& problem : check.problems) out << Shown(problem) << "\n";
  for (const std::string& repair : check.repairs) out << "repaired: " << Shown(repair) << "\n";
  if (check.status != 0) {
    return Fail(err, "cannot check area " + args.spec + ": " + Cause(check.status, args.spec));
  }
  if (check.problems.empty()) {
    out << "area " << args.spec << " is clean\n";
    return kExitOk;
  }
  if (!args.repair) return kExitFailed;
  // What the repair left is looked at afresh.
  AreaCheck after;
  {
    ProgressLine progress("check", args.quiet);
    after = CheckMessageArea(args.spec, false, progress.Sink());
  }
  for (const std::string& problem : after.problems) {
    out << "not repaired: " << Shown(problem) << "\n";
  }
  if (!after.Clean()) return kExitFailed;
  out << "area " << args.spec << " is clean\n";
  return kExitOk;
}

}  // namespace

int RunCommand(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
  if (FindAreaFormat(args.spec[0]) == nullptr) return Refuse(err, SpecLettersText());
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
  switch (args.command) {
    case Command::kCheck:
      return Check(args, out, err);
    case Command::kCreate:
      return Create(args, err);
    case Command::kList:
    {
      ProgressLine progress("list", args.quiet);
      return List(args, out, err, progress);
    }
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
    case Command::kCopy:
      return Copy(args, out, err);
    case Command::kPurge:
      return RunPurge(args, out, err);
    case Command::kPack:
      return RunPack(args, out, err);
  }
  return kExitUsage;
}

}  // namespace vantrel::area_tool
