#include "area/message_view.h"

#include <utility>

#include "support/cp437.h"

namespace vantrel::area_tool {

namespace {

using FlagGetter = bool (MessageBase::*)();

// The flag names in the order they are shown.
const std::pair<const char*, FlagGetter> kFlags[] = {
    {"local", &MessageBase::GetLocalFlag},
    {"hold", &MessageBase::GetHoldFlag},
    {"crash", &MessageBase::GetCrashFlag},
    {"direct", &MessageBase::GetDirectFlag},
    {"killSent", &MessageBase::GetKillSentFlag},
    {"sent", &MessageBase::GetSentFlag},
    {"fileAttach", &MessageBase::GetFileAttachFlag},
    {"receiptRequest", &MessageBase::GetReceiptRequestFlag},
    {"auditRequest", &MessageBase::GetAuditRequestFlag},
    {"isReceipt", &MessageBase::GetIsReceiptFlag},
    {"fileRequest", &MessageBase::GetFileRequestFlag},
    {"received", &MessageBase::GetReceivedFlag},
    {"private", &MessageBase::GetPrivateFlag},
    {"deleted", &MessageBase::GetDeletedFlag},
    {"unscanned", &MessageBase::GetUnscannedFlag},
};

// Every ReadLine call consumes text, so a text ends after at most as many
// lines as it has bytes; this bound only guards against a damaged area
// whose reader stops making progress.
constexpr size_t kMaxLines = 1u << 20;

}  // namespace

MessageView ViewHeader(MessageBase& area) {
  MessageView view;
  view.number = area.GetMsgNumber();
  view.sequence = area.GetSequenceNumber();
  view.from = Cp437ToUtf8(area.GetFromName());
  view.to = Cp437ToUtf8(area.GetToName());
  view.subject = Cp437ToUtf8(area.GetSubject());
  view.date = Cp437ToUtf8(area.GetDateText());
  view.time = Cp437ToUtf8(area.GetTimeText());
  NetAddress addr;
  area.GetOrigAddress(addr);
  view.orig = FormatAddressFull(addr);
  addr = NetAddress{};
  area.GetDestAddress(addr);
  view.dest = FormatAddressFull(addr);
  for (const auto& [name, getter] : kFlags) {
    if ((area.*getter)()) view.flags.emplace_back(name);
  }
  view.msgid = Cp437ToUtf8(area.GetMsgIdText());
  for (const std::string& line : area.GetControlLines()) view.control.push_back(Cp437ToUtf8(line));
  return view;
}

void ViewText(MessageBase& area, MessageView& view) {
  view.lines.clear();
  area.RewindText();
  while (!area.AtTextEnd() && view.lines.size() < kMaxLines) {
    const int32_t before = area.GetTextPosition();
    view.lines.push_back(Cp437ToUtf8(area.ReadLine(kViewLineWidth)));
    if (area.GetTextPosition() == before) break;  // no progress: a damaged text
  }
}

}  // namespace vantrel::area_tool
