#include "area/json_view.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>

namespace vantrel::area_tool {

namespace {

using Json = nlohmann::ordered_json;

// The header fields; with `written`, the ISO 8601 date follows "time".
Json HeaderObject(const MessageView& m, const std::optional<DateTime>* written = nullptr) {
  Json object;
  object["number"] = m.number;
  object["sequence"] = m.sequence;
  object["from"] = m.from;
  object["to"] = m.to;
  object["subject"] = m.subject;
  object["date"] = m.date;
  object["time"] = m.time;
  if (written != nullptr) {
    if (const std::optional<DateTime>& dt = *written) {
      char text[48];  // six numbers of at most five digits and their separators
      std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", dt->year, dt->month,
                    dt->day, dt->hour, dt->minute, dt->second);
      object["written"] = text;
    } else {
      object["written"] = nullptr;
    }
  }
  object["orig"] = m.orig;
  object["dest"] = m.dest;
  object["flags"] = m.flags;
  object["msgid"] = m.msgid;
  return object;
}

Json MessageObject(const MessageView& m, const std::optional<DateTime>& written) {
  Json object = HeaderObject(m, &written);
  if (!m.control.empty()) object["control"] = m.control;
  object["lines"] = m.lines;
  return object;
}

// Texts are valid UTF-8 by construction; anything else would be replaced
// rather than end the program.
std::string Dump(const Json& json, int indent) {
  return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// `text` as an element of an array dumped with an indent of 2: each of its
// lines two blanks further in. JSON strings hold no raw line end, so every
// line end is one between two lines of the layout.
std::string Indented(const std::string& text) {
  std::string out = "  ";
  for (char c : text) {
    out += c;
    if (c == '\n') out += "  ";
  }
  return out;
}

}  // namespace

std::string MessageJson(const MessageView& message, const std::optional<DateTime>& written) {
  return Dump(MessageObject(message, written), 2) + "\n";
}

void JsonStream::AddHeader(const MessageView& message) {
  const Json object = HeaderObject(message);
  if (lines_) {
    Add("", Dump(object, -1));
  } else {
    Add(Dump(object, 2), "");
  }
}

void JsonStream::AddMessage(const MessageView& message, const std::optional<DateTime>& written) {
  const Json object = MessageObject(message, written);
  if (lines_) {
    Add("", Dump(object, -1));
  } else {
    Add(Dump(object, 2), "");
  }
}

void JsonStream::Add(const std::string& element, const std::string& line) {
  if (lines_) {
    out_ << line << "\n";
  } else {
    out_ << (count_ == 0 ? "[\n" : ",\n") << Indented(element);
  }
  ++count_;
}

void JsonStream::Finish() {
  if (lines_) return;
  out_ << (count_ == 0 ? "[]\n" : "\n]\n");
}

}  // namespace vantrel::area_tool
