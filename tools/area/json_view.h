// The --json and --json-lines forms of list and read, written as the
// messages come.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>

#include "area/message_view.h"
#include "areas/message.h"

namespace vantrel::area_tool {

// One JSON object with the message's "lines", and its date also as
// "written" in ISO 8601 ("2026-12-26T01:41:00"; null when the area's date
// and time texts form no date).
std::string MessageJson(const MessageView& message, const std::optional<DateTime>& written);

// Writes messages as one JSON array, element by element, byte for byte as
// one dump of the whole array would give it, or (lines) as one compact
// JSON object a line.
class JsonStream {
 public:
  JsonStream(std::ostream& out, bool lines) : out_(out), lines_(lines) {}
  // A message of a list: the header without "lines".
  void AddHeader(const MessageView& message);
  // A message of read: with "written" and "lines".
  void AddMessage(const MessageView& message, const std::optional<DateTime>& written);
  // Ends the array.
  void Finish();

 private:
  void Add(const std::string& element, const std::string& line);
  std::ostream& out_;
  bool lines_;
  size_t count_ = 0;
};

}  // namespace vantrel::area_tool
