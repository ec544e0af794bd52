#include "area/text_view.h"

#include <string>

#include "area/shown.h"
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
  return Shown(line);
}

std::string JoinFlags(const std::vector<std::string>& flags) {
  std::string out;
  for (const std::string& flag : flags) out += (out.empty() ? "" : " ") + flag;
  return out;
}

// Column widths of the list; with the blanks between them a row of HH:MM
// times takes 76 characters and one of HH:MM:SS 79, so a row fits an
// 80-column terminal without wrapping.
constexpr size_t kNumberWidth = 6;
constexpr size_t kNameWidth = 16;
constexpr size_t kSubjectWidth = 20;
constexpr size_t kDateWidth = 8;

std::string Row(const std::string& number, const std::string& from, const std::string& to,
                    const std::string& subject, const std::string& date, const std::string& time) {
  const std::string pad(number.size() < kNumberWidth ? kNumberWidth - number.size() : 0, ' ');
  return pad + number + " " + Column(from, kNameWidth) + " " + Column(to, kNameWidth) + " " +
         Column(subject, kSubjectWidth) + " " + Column(date, kDateWidth) + " " + time + "\n";
}

}  // namespace

std::string ListHeading() { return Row("Number", "From", "To", "Subject", "Date", "Time"); }

std::string ListRow(const MessageView& m) {
  return Row(std::to_string(m.number), Printable(m.from), Printable(m.to), Printable(m.subject),
             Printable(m.date), Printable(m.time));
}

std::string ListTotal(size_t count) {
  return std::to_string(count) + (count == 1 ? " message\n" : " messages\n");
}

std::string MessageText(const MessageView& m) {
  std::string out;
  out += "Message: " + std::to_string(m.number) + " (sequence " + std::to_string(m.sequence) +
         ")\n";
  out += "From:    " + Printable(m.from) + " (" + m.orig + ")\n";
  out += "To:      " + Printable(m.to) + " (" + m.dest + ")\n";
  out += "Subject: " + Printable(m.subject) + "\n";
  out += "Date:    " + Printable(m.date) + " " + Printable(m.time) + "\n";
  out += "Flags:   " + JoinFlags(m.flags) + "\n";
  if (!m.msgid.empty()) out += "MSGID:   " + Printable(m.msgid) + "\n";
  for (const std::string& line : m.control) out += "Control: " + Printable(line) + "\n";
  out += "\n";
  for (const std::string& line : m.lines) out += Printable(line) + "\n";
  return out;
}

}  // namespace vantrel::area_tool
