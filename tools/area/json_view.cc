#include "area/json_view.h"

#include <nlohmann/json.hpp>

namespace vantrel::area_tool {

namespace {

using Json = nlohmann::ordered_json;

Json HeaderObject(const MessageView& m) {
  Json object;
  object["number"] = m.number;
  object["sequence"] = m.sequence;
  object["from"] = m.from;
  object["to"] = m.to;
  object["subject"] = m.subject;
  object["date"] = m.date;
  object["time"] = m.time;
  object["orig"] = m.orig;
  object["dest"] = m.dest;
  object["flags"] = m.flags;
  object["msgid"] = m.msgid;
  return object;
}

// Texts are valid UTF-8 by construction; anything else would be replaced
// rather than end the program.
std::string Dump(const Json& json) {
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string ListJson(const std::vector<MessageView>& messages) {
  Json array = Json::array();
  for (const MessageView& m : messages) array.push_back(HeaderObject(m));
  return Dump(array);
}

std::string MessageJson(const MessageView& message) {
  Json object = HeaderObject(message);
  if (!message.control.empty()) object["control"] = message.control;
  object["lines"] = message.lines;
  return Dump(object);
}

}  // namespace vantrel::area_tool
