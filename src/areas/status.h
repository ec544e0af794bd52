// The outcome of an operation of the value-type area API (area.h): success,
// or the kind of failure with a readable text and, where the message area
// reported one, the area's own status code (a DOS error number or a code of
// the format's own). Small and cheap to copy; nothing is thrown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "export.h"

namespace vantrel {

enum class StatusCode : uint8_t {
  kOk = 0,
  kNotFound,         // no such area or no such message
  kAlreadyExists,    // an area was to be created where one exists
  kInvalidArgument,  // a spec, message or number the area cannot take
  kIOError,          // a step on the area's files failed; AreaCode() names it
  kDamaged,          // what the area holds does not fit its format; Text() names what
};

class VANTREL_EXPORT Status {
 public:
  // Success.
  Status() = default;

  static Status Success() { return Status(); }
  // areaCode: the status the area gave when it could not be found.
  static Status NotFound(std::string text, uint16_t areaCode = 0) {
    return Status(StatusCode::kNotFound, std::move(text), areaCode);
  }
  static Status AlreadyExists(std::string text) {
    return Status(StatusCode::kAlreadyExists, std::move(text), 0);
  }
  static Status InvalidArgument(std::string text) {
    return Status(StatusCode::kInvalidArgument, std::move(text), 0);
  }
  static Status IOError(std::string text, uint16_t areaCode) {
    return Status(StatusCode::kIOError, std::move(text), areaCode);
  }
  // text: what is wrong, in a few words ("header signature").
  static Status Damaged(std::string text, uint16_t areaCode) {
    return Status(StatusCode::kDamaged, std::move(text), areaCode);
  }

  bool Ok() const { return code_ == StatusCode::kOk; }
  StatusCode Code() const { return code_; }
  bool IsNotFound() const { return code_ == StatusCode::kNotFound; }
  bool IsDamaged() const { return code_ == StatusCode::kDamaged; }
  // The status the message area returned, 0 when it returned none.
  uint16_t AreaCode() const { return areaCode_; }
  // What went wrong, without the kind ("cannot open area J/srv/jam/net").
  const std::string& Text() const { return text_; }
  // "OK", or the kind, the text and the area's code: "I/O error: cannot
  // save the message in area J/srv/jam/net (error 5)".
  std::string ToString() const;

  bool operator==(const Status&) const = default;

 private:
  Status(StatusCode code, std::string text, uint16_t areaCode)
      : code_(code), areaCode_(areaCode), text_(std::move(text)) {}

  StatusCode code_ = StatusCode::kOk;
  uint16_t areaCode_ = 0;
  std::string text_;
};

// A value of type T or the Status that tells why there is none.
template <typename T>
class StatusOr {
 public:
  StatusOr(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  // A failure. A successful status carries no value, so it is turned into
  // an invalid-argument failure rather than a result that claims success.
  StatusOr(Status status)  // NOLINT: implicit by design
      : status_(status.Ok() ? Status::InvalidArgument("a result without a value")
                            : std::move(status)) {}

  bool Ok() const { return value_.has_value(); }
  const Status& GetStatus() const { return status_; }

  // The value; throws std::bad_optional_access when there is none.
  T& Value() & { return value_.value(); }
  const T& Value() const& { return value_.value(); }
  T&& Value() && { return std::move(value_.value()); }
  T& operator*() & { return Value(); }
  const T& operator*() const& { return Value(); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace vantrel
