#include "area/area_commands.h"

#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "area/copy_command.h"
#include "area/cp437_input.h"
#include "area/json_view.h"
#include "area/message_view.h"
#include "area/purge_command.h"
#include "area/text_view.h"
#include "areas/area.h"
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

// The cause of a failure as a sysop can act on it, with its code.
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

// Whether the code an area that does not exist was opened with says only
// that: no file or directory, or the format's own word for it. A system
// error (access denied, a directory where a file belongs) is named instead.
bool NothingThere(uint16_t code, const std::string& spec) {
  if (code == kDosOk || code == kDosFileNotFound || code == kDosPathNotFound) return true;
  if (const AreaFormat* format = FindAreaFormat(spec[0]); format && format->statusText(code)) {
    return true;
  }
  return DosErrorName(code) == nullptr;
}

// What a sysop reads for an area that is not there, and how to make it.
std::string NoSuchAreaText(const std::string& spec) {
  return "no such area; vantrel-area create " + spec + " makes one";
}

// The area of the command, open; none after the complaint, with the exit
// code in `code`.
std::optional<Area> OpenFor(const Arguments& args, std::ostream& err, int& code) {
  StatusOr<Area> area = Area::Open(args.spec);
  if (area.Ok()) return std::move(area).Value();
  if (area.GetStatus().IsNotFound() && NothingThere(area.GetStatus().AreaCode(), args.spec)) {
    code = Fail(err, "cannot open area " + args.spec + ": " + NoSuchAreaText(args.spec));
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

int List(const Arguments& args, std::ostream& out, std::ostream& err) {
  int code = kExitFailed;
  std::optional<Area> area = OpenFor(args, err, code);
  if (!area) return code;
  std::vector<MessageView> messages;
  // Each step leaves the message's header loaded in the area.
  for (auto it = area->Headers().begin(); it != std::default_sentinel; ++it) {
    messages.push_back(ViewHeader(area->Base()));
  }
  out << (args.json ? ListJson(messages) : ListText(messages));
  return kExitOk;
}

int Read(const Arguments& args, std::ostream& out, std::ostream& err) {
  int code = kExitFailed;
  std::optional<Area> area = OpenFor(args, err, code);
  if (!area) return code;
  if (!area->Read(args.number).Ok()) {
    return Fail(err, "area " + args.spec + " holds no message " + std::to_string(args.number));
  }
  // Read leaves the message's header loaded in the area.
  MessageView view = ViewHeader(area->Base());
  ViewText(area->Base(), view);
  out << (args.json ? MessageJson(view) : MessageText(view));
  return kExitOk;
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
  const auto cause = [&targetSpec](const Status& status) {
    if (status.AreaCode() == 0) return status.Text();
    return Cause(status.AreaCode(), targetSpec);
  };
  if (!CopyMessages(*source, *target, out, err, cause)) return kExitFailed;
  return CloseFor(*target, err);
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
