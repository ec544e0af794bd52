// Reading whole messages into Message values, one by number or all of them
// in order.
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "areas/area.h"
#include "areas/area_shared.h"

namespace vantrel {

namespace {

bool Digits(const std::string& s, size_t at, uint16_t& value) {
  if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') {
    return false;
  }
  value = static_cast<uint16_t>((s[at] - '0') * 10 + (s[at + 1] - '0'));
  return true;
}

// MM-DD-YY and HH:MM or HH:MM:SS; a year below 80 is 20xx.
std::optional<DateTime> ParseWritten(const std::string& date, const std::string& time) {
  DateTime dt;
  uint16_t year = 0;
  if (date.size() != 8 || date[2] != '-' || date[5] != '-' || !Digits(date, 0, dt.month) ||
      !Digits(date, 3, dt.day) || !Digits(date, 6, year)) {
    return std::nullopt;
  }
  dt.year = static_cast<uint16_t>(year < 80 ? 2000 + year : 1900 + year);
  if ((time.size() != 5 && time.size() != 8) || time[2] != ':' || !Digits(time, 0, dt.hour) ||
      !Digits(time, 3, dt.minute)) {
    return std::nullopt;
  }
  if (time.size() == 8 && (time[5] != ':' || !Digits(time, 6, dt.second))) return std::nullopt;
  if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > 31 || dt.hour > 23 ||
      dt.minute > 59 || dt.second > 59) {
    return std::nullopt;
  }
  return dt;
}

Flags TakeFlags(MessageBase& base) {
  using Getter = bool (MessageBase::*)();
  static constexpr std::pair<Flag, Getter> kGetters[] = {
      {Flag::kLocal, &MessageBase::GetLocalFlag},
      {Flag::kHold, &MessageBase::GetHoldFlag},
      {Flag::kReceived, &MessageBase::GetReceivedFlag},
      {Flag::kPrivate, &MessageBase::GetPrivateFlag},
      {Flag::kCrash, &MessageBase::GetCrashFlag},
      {Flag::kDirect, &MessageBase::GetDirectFlag},
      {Flag::kKillSent, &MessageBase::GetKillSentFlag},
      {Flag::kSent, &MessageBase::GetSentFlag},
      {Flag::kFileAttach, &MessageBase::GetFileAttachFlag},
      {Flag::kReceiptRequest, &MessageBase::GetReceiptRequestFlag},
      {Flag::kAuditRequest, &MessageBase::GetAuditRequestFlag},
      {Flag::kIsReceipt, &MessageBase::GetIsReceiptFlag},
      {Flag::kFileRequest, &MessageBase::GetFileRequestFlag},
  };
  Flags flags;
  for (const auto& [flag, getter] : kGetters) flags.Set(flag, (base.*getter)());
  return flags;
}

// A text holds at most as many characters as its positions count; this
// bound only stops a reader of a damaged area that makes no progress.
constexpr int64_t kMaxTextChars = std::numeric_limits<int32_t>::max();

// The text character by character, so that no line is wrapped or cut: a CR
// ends a line, NUL and LF are dropped as every reader drops them, a line
// that begins with character 1 is a control line.
void TakeText(MessageBase& base, Message& msg) {
  base.RewindText();
  std::string line;
  bool pending = false;  // characters since the last CR
  auto finish = [&]() {
    if (!line.empty() && line[0] == kControlChar) {
      msg.controlLines.push_back(line.substr(1));
    } else {
      msg.lines.push_back(line);
    }
    line.clear();
    pending = false;
  };
  for (int64_t n = 0; !base.AtTextEnd() && n < kMaxTextChars; ++n) {
    const char c = base.ReadChar();
    if (c == kCR) {
      finish();
    } else if (c != '\0' && c != kLF) {
      line += c;
      pending = true;
    }
  }
  if (pending) finish();
}

bool StartsWithWord(const std::string& line, const char* word) {
  const std::string w(word);
  return line.compare(0, w.size(), w) == 0 &&
         (line.size() == w.size() || line[w.size()] == ' ' || line[w.size()] == ':');
}

// A netmail shows itself by the address lines only a netmail carries.
bool ShowsNetmail(const std::vector<std::string>& controlLines) {
  for (const std::string& line : controlLines) {
    if (StartsWithWord(line, "INTL") || StartsWithWord(line, "FMPT") ||
        StartsWithWord(line, "TOPT")) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool LocateMessage(MessageBase& base, int32_t number) {
  if (number <= 0) return false;
  base.SeekFrom(number);
  if (!base.PositionValid()) return false;
  base.ReadHeader();
  return base.GetMsgNumber() == number && !base.GetDeletedFlag();
}

Message TakeMessage(MessageBase& base, bool withText) {
  Message msg;
  msg.number = base.GetMsgNumber();
  msg.from = base.GetFromName();
  msg.to = base.GetToName();
  msg.subject = base.GetSubject();
  base.GetOrigAddress(msg.orig);
  base.GetDestAddress(msg.dest);
  msg.written = ParseWritten(base.GetDateText(), base.GetTimeText());
  msg.flags = TakeFlags(base);
  msg.cost = base.GetCost();
  msg.replyTo = base.GetReplyTo();
  msg.firstReply = base.GetFirstReply();
  msg.nextReply = base.GetNextReply();
  const uint8_t kind = base.GetMailKind();
  if (kind <= static_cast<uint8_t>(MailKind::kNet)) msg.kind = static_cast<MailKind>(kind);
  if (withText) {
    // Control lines kept apart from the text first, then those in it.
    msg.controlLines = base.GetControlLines();
    TakeText(base, msg);
    if (!msg.kind && ShowsNetmail(msg.controlLines)) msg.kind = MailKind::kNet;
  }
  return msg;
}

Status FaultStatus(const std::vector<ReadFault>& faults, int32_t number) {
  for (const ReadFault& fault : faults) {
    if (fault.number != number && fault.number != 0) continue;
    if (fault.code == kMessageDamaged) return Status::Damaged(fault.what, fault.code);
    return Status::IOError(fault.what, fault.code);
  }
  return Status::Success();
}

StatusOr<Message> Area::Read(int32_t number) {
  if (!IsOpen()) return NotOpen();
  ++shared_->generation;
  MessageBase& base = *shared_->base;
  // What earlier operations met is not this read's.
  base.TakeReadFaults();
  const bool found = LocateMessage(base, number);
  Message msg;
  if (found) msg = TakeMessage(base, true);
  // A message the area could not read whole is damaged even where the
  // seek passed over it as if it were not there.
  if (Status s = FaultStatus(base.TakeReadFaults(), number); !s.Ok()) return s;
  if (found) return msg;
  return Status::NotFound("no message " + std::to_string(number) + " in area " + shared_->spec);
}

MessageRange Area::Messages(int32_t from) { return MessageRange(shared_, from, true); }

MessageRange Area::Headers(int32_t from) { return MessageRange(shared_, from, false); }

MessageRange::MessageRange(std::shared_ptr<AreaState> shared, int32_t from, bool withText)
    : shared_(std::move(shared)),
      state_(std::make_shared<IterationState>()),
      from_(from),
      withText_(withText) {}

MessageIterator MessageRange::begin() const {
  return MessageIterator(shared_, state_, from_, withText_);
}

Status MessageRange::status() const { return state_->first; }

MessageIterator::MessageIterator(std::shared_ptr<AreaState> shared,
                                 std::shared_ptr<IterationState> state, int32_t from,
                                 bool withText)
    : shared_(std::move(shared)), state_(std::move(state)), withText_(withText) {
  if (!shared_ || !shared_->base) return;
  done_ = false;
  current_.number = from > 0 ? from - 1 : 0;
  MessageBase& base = *shared_->base;
  base.TakeReadFaults();
  base.SeekFrom(current_.number + 1);
  Settle();
}

MessageIterator& MessageIterator::operator++() {
  if (done_) return *this;
  faults_.clear();
  if (!shared_->base) {
    done_ = true;
    return *this;
  }
  MessageBase& base = *shared_->base;
  // Another operation may have moved the area's current message; the
  // iteration then finds its place again from the number it gave last,
  // and what that operation met is its own.
  if (shared_->generation != generation_) {
    base.TakeReadFaults();
    base.SeekFrom(current_.number + 1);
  } else {
    base.SeekNext();
  }
  Settle();
  return *this;
}

void MessageIterator::Keep(std::vector<ReadFault> faults) {
  for (ReadFault& fault : faults) {
    // A message given, or passed over, already; a seek may look at it again.
    if (fault.number != 0 && fault.number <= current_.number) continue;
    bool seen = false;
    for (const ReadFault& kept : faults_) seen = seen || kept.number == fault.number;
    if (seen && fault.number != 0) continue;
    if (state_->first.Ok()) state_->first = FaultStatus({fault}, fault.number);
    faults_.push_back(std::move(fault));
  }
}

// From the area's current position on: the first message numbered above
// the last one given that is not deleted and reads whole. Numbers only
// grow, so a damaged area whose headers carry wrong numbers cannot make the
// iteration repeat.
void MessageIterator::Settle() {
  MessageBase& base = *shared_->base;
  while (true) {
    // What the seek passed over, then what reading the message met.
    Keep(base.TakeReadFaults());
    if (!base.PositionValid()) break;
    base.ReadHeader();
    const int32_t number = base.GetMsgNumber();
    if (number > current_.number && !base.GetDeletedFlag()) {
      Message msg = TakeMessage(base, withText_);
      std::vector<ReadFault> faults = base.TakeReadFaults();
      if (faults.empty()) {
        current_ = std::move(msg);
        generation_ = shared_->generation;
        return;
      }
      // Whatever reading this message met is this message's. Its header's
      // number may be as damaged as the rest, so the iteration does not
      // move its place on by it: the next step goes on from the position.
      for (ReadFault& fault : faults) {
        if (fault.number == 0) fault.number = number;
      }
      Keep(std::move(faults));
    } else {
      Keep(base.TakeReadFaults());
    }
    base.SeekNext();
  }
  done_ = true;
}

}  // namespace vantrel
