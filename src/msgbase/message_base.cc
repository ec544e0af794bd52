/*
 * Default operations built on the virtual calls the formats implement, and the record of read
 * faults.
 */
#include "msgbase/message_base.h"

namespace vantrel {

void MessageBase::WriteText(const std::string& s) {
  for (char c : s) WriteChar(c);
}

void MessageBase::WriteLine(const std::string& s) {
  WriteText(s);
  WriteChar(kCR);
}

std::string MessageBase::ReadTextLine(uint16_t maxLen) {
  std::string line = ReadLine(maxLen);
  while (!line.empty() && line[0] == kControlChar && !AtTextEnd()) line = ReadLine(maxLen);
  // At the text's end a control line is returned as it is.
  return line;
}

int32_t MessageBase::GetHighestActiveNumber() {
  SeekFrom(GetHighestNumber());
  if (!PositionValid()) SeekPrevious();
  return PositionValid() ? GetMsgNumber() : 0;
}

void MessageBase::NoteReadFault(int32_t number, uint16_t code, std::string what) {
  // emplace copies what, leaving it whole for the move below.
  if (!readFaultKeys_.emplace(number, code, what).second) return;
  readFaults_.push_back(ReadFault{number, code, std::move(what)});
}

}  // namespace vantrel
