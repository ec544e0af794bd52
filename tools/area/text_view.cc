#include "area/text_view.h"

#include <string>

#include "msgbase/message_base.h"

namespace vantrel::area_tool {

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Cuts or pads a UTF-8 text to `width` characters.
std::string Column(const std::string& text, size_t width) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsContinuationByte(text[i])) {
      if (chars == width) break;
      ++chars;
    }
    out.push_back(text[i]);
  }
  out.append(width - chars, ' ');
  return out;
}

// Control characters other than the leading character 1 would upset the
// terminal; they are shown as '.'.
std::string Printable(std::string line) {
  if (!line.empty() && line[0] == kControlChar) line[0] = '@';
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '.';
  }
  return line;
}

std::string JoinFlags(const std::vector<std::string>& flags) {
  std::string out;
  for (const std::string& flag : flags) out += (out.empty() ? "" : " ") + flag;
  return out;
}

}  // namespace

std::string ListText(const std::vector<MessageView>& messages) {
  std::string out = Column("   Number", 10) + Column("From", 22) + Column("To", 22) +
                    Column("Subject", 30) + "Date     Time\n";
  for (const MessageView& m : messages) {
    std::string number = std::to_string(m.number);
    out += Column(std::string(number.size() < 9 ? 9 - number.size() : 0, ' ') + number, 10) +
           Column(Printable(m.from), 21) + " " + Column(Printable(m.to), 21) + " " +
           Column(Printable(m.subject), 29) + " " + m.date + " " + m.time + "\n";
  }
  out += std::to_string(messages.size()) + (messages.size() == 1 ? " message\n" : " messages\n");
  return out;
}

std::string MessageText(const MessageView& m) {
  std::string out;
  out += "Message: " + std::to_string(m.number) + " (sequence " + std::to_string(m.sequence) +
         ")\n";
  out += "From:    " + Printable(m.from) + " (" + m.orig + ")\n";
  out += "To:      " + Printable(m.to) + " (" + m.dest + ")\n";
  out += "Subject: " + Printable(m.subject) + "\n";
  out += "Date:    " + m.date + " " + m.time + "\n";
  out += "Flags:   " + JoinFlags(m.flags) + "\n";
  if (!m.msgid.empty()) out += "MSGID:   " + Printable(m.msgid) + "\n";
  out += "\n";
  for (const std::string& line : m.lines) out += Printable(line) + "\n";
  return out;
}

}  // namespace vantrel::area_tool
