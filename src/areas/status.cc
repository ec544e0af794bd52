/*
 * Turns a Status into one line of text, adding the text and the area's code to the kind only where
 * they are set.
 */
#include "areas/status.h"

namespace vantrel {

namespace {

const char* KindText(StatusCode code) {
  switch (code) {
    case StatusCode::kOk: return "OK";
    case StatusCode::kNotFound: return "not found";
    case StatusCode::kAlreadyExists: return "already exists";
    case StatusCode::kInvalidArgument: return "invalid argument";
    case StatusCode::kIOError: return "I/O error";
    case StatusCode::kDamaged: return "damaged";
  }
  return "unknown failure";
}

}  // namespace

std::string Status::ToString() const {
  if (Ok()) return "OK";
  std::string out = KindText(code_);
  if (!text_.empty()) out += ": " + text_;
  // NotFound("no area") gives "not found: no area", as its area code defaults to 0.
  if (areaCode_ != 0) out += " (error " + std::to_string(areaCode_) + ")";
  return out;
}

}  // namespace vantrel
