// Opening, creating and closing an area by its spec, saving,
// deleting and the last-read numbers, over MessageBase.
#include "areas/area.h"

#include <new>
#include <utility>

#include "areas/area_formats.h"
#include "areas/area_shared.h"
#include "support/clock_text.h"
#include "support/text_util.h"

namespace vantrel {

namespace {

// Constructs the format's object for spec, with the reason when it cannot.
Status MakeArea(MessageArea& area, const std::string& spec) {
  if (spec.size() < 2) {
    return Status::InvalidArgument("an area spec is a type letter, then the area path");
  }
  const size_t limit = AreaPathLimit(spec[0]);
  if (limit > 0 && spec.size() - 1 > limit) {
    return Status::InvalidArgument("area path longer than the " + std::to_string(limit) +
                                   " characters this format holds: " + spec.substr(1));
  }
  if (limit == 0 || !MakeMessageArea(area, spec)) {
    return Status::InvalidArgument("area spec " + spec +
                                   " does not start with a known type letter: " +
                                   AreaFormatLetters());
  }
  if (std::string why = AreaPathProblem(*area); !why.empty()) {
    DisposeMessageArea(area);
    return Status::InvalidArgument(why + ": " + spec.substr(1));
  }
  return Status::Success();
}

Status OpenMade(MessageArea& area, const std::string& spec) {
  const uint16_t rc = area->OpenArea();
  if (rc == 0) return Status::Success();
  const bool exists = area->AreaExists();
  DisposeMessageArea(area);
  if (!exists) return Status::NotFound("area " + spec + " does not exist", rc);
  return Status::IOError("cannot open area " + spec, rc);
}

std::string TwoDigits(unsigned v) {
  return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

DateTime Now() {
  const DateTimeRec now = UnpackDosDateTime(PackedNow());
  return DateTime{now.year, now.month, now.day, now.hour, now.minute, now.second};
}

bool ValidDateTime(const DateTime& dt) {
  return dt.year >= 1980 && dt.year <= 2079 && dt.month >= 1 && dt.month <= 12 && dt.day >= 1 &&
         dt.day <= 31 && dt.hour < 24 && dt.minute < 60 && dt.second < 60;
}

// What in a line the area would not give back as it is: a CR or LF would
// split it, a NUL end it early (readers drop it), and a text line starting
// with character 1 would read back as a control line. "" when nothing.
std::string LineProblem(const std::string& line, bool textLine) {
  if (line.find_first_of("\r\n") != std::string::npos) return "holds a line end";
  if (line.find('\0') != std::string::npos) return "holds a NUL";
  if (textLine && !line.empty() && line[0] == kControlChar) {
    return "starts with the control-line character 1";
  }
  return "";
}

// The characters the message's text takes in an area that writes its
// control lines into the text: 1, the line and a CR each; a CR after each
// text line.
size_t TextSize(const Message& msg) {
  size_t size = 0;
  for (const std::string& line : msg.controlLines) {
    size += line.size() + (!line.empty() && line[0] == kControlChar ? 1 : 2);
  }
  for (const std::string& line : msg.lines) size += line.size() + 1;
  return size;
}

Status CheckMessage(const Message& msg, char typeLetter) {
  // A text longer than the format holds would be stored without its end.
  if (const size_t limit = AreaTextLimit(typeLetter); limit > 0 && TextSize(msg) > limit) {
    return Status::InvalidArgument("the message text is longer than a " +
                                   std::string(AreaFormatName(typeLetter)) + " message holds (" +
                                   std::to_string(limit) + " characters)");
  }
  if (msg.written && !ValidDateTime(*msg.written)) {
    return Status::InvalidArgument(
        "the date written must lie between 1980 and 2079 and name a valid day and time");
  }
  for (size_t i = 0; i < msg.controlLines.size(); ++i) {
    if (std::string why = LineProblem(msg.controlLines[i], false); !why.empty()) {
      return Status::InvalidArgument("control line " + std::to_string(i + 1) + " " + why);
    }
  }
  for (size_t i = 0; i < msg.lines.size(); ++i) {
    if (std::string why = LineProblem(msg.lines[i], true); !why.empty()) {
      return Status::InvalidArgument("text line " + std::to_string(i + 1) + " " + why);
    }
  }
  return Status::Success();
}

void SetFlags(MessageBase& base, const Flags& flags) {
  using Setter = void (MessageBase::*)(bool);
  static constexpr std::pair<Flag, Setter> kSetters[] = {
      {Flag::kLocal, &MessageBase::SetLocalFlag},
      {Flag::kHold, &MessageBase::SetHoldFlag},
      {Flag::kReceived, &MessageBase::SetReceivedFlag},
      {Flag::kPrivate, &MessageBase::SetPrivateFlag},
      {Flag::kCrash, &MessageBase::SetCrashFlag},
      {Flag::kDirect, &MessageBase::SetDirectFlag},
      {Flag::kKillSent, &MessageBase::SetKillSentFlag},
      {Flag::kSent, &MessageBase::SetSentFlag},
      {Flag::kFileAttach, &MessageBase::SetFileAttachFlag},
      {Flag::kReceiptRequest, &MessageBase::SetReceiptRequestFlag},
      {Flag::kAuditRequest, &MessageBase::SetAuditRequestFlag},
      {Flag::kIsReceipt, &MessageBase::SetIsReceiptFlag},
      {Flag::kFileRequest, &MessageBase::SetFileRequestFlag},
  };
  for (const auto& [flag, setter] : kSetters) (base.*setter)(flags.Has(flag));
}

}  // namespace

Area::Area(std::shared_ptr<AreaState> shared) : shared_(std::move(shared)) {}
Area::Area(Area&&) noexcept = default;
// The area left goes when nothing else holds it (AreaState closes it).
Area& Area::operator=(Area&&) noexcept = default;
Area::~Area() = default;

Area AdoptOpenArea(std::unique_ptr<MessageBase> base, std::string spec) {
  auto shared = std::make_shared<AreaState>();
  shared->base = std::move(base);
  shared->spec = std::move(spec);
  return Area(std::move(shared));
}

StatusOr<Area> Area::Open(const std::string& spec) {
  try {
    auto shared = std::make_shared<AreaState>();
    shared->spec = spec;
    if (Status s = MakeArea(shared->base, spec); !s.Ok()) return s;
    if (Status s = OpenMade(shared->base, spec); !s.Ok()) return s;
    return Area(std::move(shared));
  } catch (const std::bad_alloc&) {
    return Status::IOError("no memory to open area " + spec, 0);
  }
}

StatusOr<Area> Area::Create(const std::string& spec, AreaLimits limits) {
  try {
    auto shared = std::make_shared<AreaState>();
    shared->spec = spec;
    if (Status s = MakeArea(shared->base, spec); !s.Ok()) return s;
    // Creating over an existing area would start its numbering afresh under
    // the feet of every program that uses it.
    if (FindAreaFormat(spec[0])->holdsArea(*shared->base)) {
      DisposeMessageArea(shared->base);
      return Status::AlreadyExists("area " + spec + " already exists");
    }
    const uint16_t rc = shared->base->CreateArea(limits.maxMessages, limits.keepDays);
    if (rc != 0) {
      DisposeMessageArea(shared->base);
      return Status::IOError("cannot create area " + spec, rc);
    }
    if (Status s = OpenMade(shared->base, spec); !s.Ok()) return s;
    return Area(std::move(shared));
  } catch (const std::bad_alloc&) {
    return Status::IOError("no memory to create area " + spec, 0);
  }
}

Status Area::Close() {
  if (!IsOpen()) return Status::Success();
  ++shared_->generation;
  if (!CloseMessageArea(shared_->base)) {
    return Status::IOError("could not close area " + shared_->spec, 0);
  }
  return Status::Success();
}

bool Area::IsOpen() const { return shared_ && shared_->base; }

const std::string& Area::Spec() const {
  static const std::string kNone;
  return shared_ ? shared_->spec : kNone;
}

Status Area::NotOpen() const {
  return Status::InvalidArgument("area " + Spec() + " is not open");
}

MessageBase& Area::Base() { return *shared_->base; }

StatusOr<int32_t> Area::Save(const Message& msg) {
  if (!IsOpen()) return NotOpen();
  if (Status s = CheckMessage(msg, shared_->spec[0]); !s.Ok()) return s;
  ++shared_->generation;
  MessageBase& base = *shared_->base;
  base.BeginNewMessage();
  // The kind, the addresses and the flags first: a format that writes
  // control lines of its own for them (INTL, FMPT, FLAGS DIR in *.MSG) puts
  // them at the top of the text, before the message's own lines, and needs
  // the kind and the origin to know which lines to write.
  const MailKind kind = msg.kind.value_or(MailKind::kLocal);
  base.SetMailKind(static_cast<uint8_t>(kind));
  if (kind == MailKind::kEcho) base.SetEchoFlag(true);
  base.SetOrigAddress(msg.orig);
  base.SetDestAddress(msg.dest);
  SetFlags(base, msg.flags);
  for (const std::string& line : msg.controlLines) {
    base.WriteKludge(!line.empty() && line[0] == kControlChar ? line : kControlChar + line);
  }
  for (const std::string& line : msg.lines) base.WriteLine(line);
  base.SetFromName(msg.from);
  base.SetToName(msg.to);
  base.SetSubject(msg.subject);
  const DateTime w = msg.written ? *msg.written : Now();
  base.SetDateText(TwoDigits(w.month) + "-" + TwoDigits(w.day) + "-" + TwoDigits(w.year % 100));
  base.SetTimeText(TwoDigits(w.hour) + ":" + TwoDigits(w.minute) + ":" + TwoDigits(w.second));
  base.SetCost(msg.cost);
  base.SetReplyTo(msg.replyTo);
  base.SetFirstReply(msg.firstReply);
  base.SetNextReply(msg.nextReply);
  const uint16_t rc = base.SaveMessage();
  if (rc != 0 && rc == FindAreaFormat(shared_->spec[0])->storedDespite) {
    // Stored all the same: the caller must not save it again.
    return Status::IOError("message " + std::to_string(base.GetMsgNumber()) +
                               " is saved in area " + shared_->spec +
                               ", but a step after the save failed",
                           rc);
  }
  if (rc != 0) return Status::IOError("cannot save the message in area " + shared_->spec, rc);
  return base.GetMsgNumber();
}

Status Area::Delete(int32_t number) {
  if (!IsOpen()) return NotOpen();
  ++shared_->generation;
  MessageBase& base = *shared_->base;
  const std::string what = "message " + std::to_string(number) + " of area " + shared_->spec;
  const bool oneFilePerMessage = FindAreaFormat(shared_->spec[0])->oneFilePerMessage;
  if (!LocateMessage(base, number)) {
    // A delete cut short leaves the message marked deleted in its header
    // while the index still names it; deleting again finishes it. A *.MSG
    // message is its file, and is gone when the file is.
    if (oneFilePerMessage || number <= 0) return Status::NotFound("no " + what);
    base.SetPosition(number);
    base.ReadHeader();
    if (base.GetMsgNumber() != number || !base.GetDeletedFlag()) {
      return Status::NotFound("no " + what);
    }
  }
  base.DeleteMessage();
  const uint16_t cause = FindAreaFormat(shared_->spec[0])->lastStatus(base);
  // DeleteMessage reports nothing; the area itself tells whether it worked:
  // the index no longer names the message (marked deleted is not enough),
  // a *.MSG message has lost its file.
  base.SetPosition(number);
  base.ReadHeader();
  const bool stillThere =
      oneFilePerMessage ? !base.GetDeletedFlag() : base.GetMsgNumber() == number;
  if (stillThere) return Status::IOError("could not delete " + what, cause);
  return Status::Success();
}

int32_t Area::Count() { return IsOpen() ? shared_->base->CountMessages() : 0; }

int32_t Area::HighestNumber() { return IsOpen() ? shared_->base->GetHighestNumber() : 0; }

int32_t Area::LastRead(int32_t user) { return IsOpen() ? shared_->base->GetLastRead(user) : 0; }

Status Area::SetLastRead(int32_t user, int32_t number) {
  if (!IsOpen()) return NotOpen();
  if (user < 0 || number < 0) {
    return Status::InvalidArgument("user and message numbers are not negative");
  }
  shared_->base->SetLastRead(user, number);
  const uint16_t cause = FindAreaFormat(shared_->spec[0])->lastStatus(*shared_->base);
  // SetLastRead reports nothing; reading the number back tells.
  if (shared_->base->GetLastRead(user) != number) {
    return Status::IOError("could not store the last-read message of user " +
                               std::to_string(user) + " in area " + shared_->spec,
                           cause);
  }
  return Status::Success();
}

}  // namespace vantrel
