// Reading whole messages into Message values, one by number or all of them
// in order.
#include <limits>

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
  if (withText) {
    // Control lines kept apart from the text first, then those in it.
    msg.controlLines = base.GetControlLines();
    TakeText(base, msg);
  }
  return msg;
}

StatusOr<Message> Area::Read(int32_t number) {
  if (!IsOpen()) return NotOpen();
  ++shared_->generation;
  MessageBase& base = *shared_->base;
  if (LocateMessage(base, number)) return TakeMessage(base, true);
  return Status::NotFound("no message " + std::to_string(number) + " in area " + shared_->spec);
}

MessageRange Area::Messages(int32_t from) { return MessageRange(shared_.get(), from, true); }

MessageRange Area::Headers(int32_t from) { return MessageRange(shared_.get(), from, false); }

MessageIterator::MessageIterator(AreaState* shared, int32_t from, bool withText)
    : shared_(shared), withText_(withText) {
  if (shared_ == nullptr || !shared_->base) return;
  done_ = false;
  current_.number = from > 0 ? from - 1 : 0;
  shared_->base->SeekFrom(current_.number + 1);
  Settle();
}

MessageIterator& MessageIterator::operator++() {
  if (done_) return *this;
  if (!shared_->base) {
    done_ = true;
    return *this;
  }
  // Another operation may have moved the area's current message; the
  // iteration then finds its place again from the number it gave last.
  if (shared_->generation != generation_) {
    shared_->base->SeekFrom(current_.number + 1);
  } else {
    shared_->base->SeekNext();
  }
  Settle();
  return *this;
}

// From the area's current position on: the first message numbered above
// the last one given that is not deleted. Numbers only grow, so a damaged
// area whose headers carry wrong numbers cannot make the iteration repeat.
void MessageIterator::Settle() {
  MessageBase& base = *shared_->base;
  const int32_t last = current_.number;
  while (base.PositionValid()) {
    base.ReadHeader();
    if (base.GetMsgNumber() > last && !base.GetDeletedFlag()) {
      current_ = TakeMessage(base, withText_);
      generation_ = shared_->generation;
      return;
    }
    base.SeekNext();
  }
  done_ = true;
}

}  // namespace vantrel
