// The one way on-disk records are encoded and decoded: each record lists
// its fields once, in file order, in a function
//
//   template <RecordOf<JamIndexRecord> R, class F>
//   constexpr void RecordFields(R& rec, F& field) {
//     field(rec.toCrc);
//     field(rec.headerOffset);
//   }
//
// and its Encode and Decode walk that list: FieldWriter puts each field
// into little-endian bytes, FieldReader takes it back, FieldCounter counts
// the bytes, so that
//
//   static_assert(RecordSize<JamIndexRecord>() == kJamIndexRecordSize);
//
// proves the fields fill the record exactly. A field is an unsigned
// number of 8, 16 or 32 bits, a std::array of them, a record with
// RecordFields of its own, or a fixed NUL-terminated text (Asciiz).
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "support/coding.h"

namespace vantrel {

// R is Record or const Record: one field list serves Encode and Decode.
template <class R, class Record>
concept RecordOf = std::same_as<std::remove_const_t<R>, Record>;

// A text field of `size` bytes: at most size - 1 characters, then NUL
// bytes to the end of the field. Read up to the first NUL, never past the
// last byte but one.
template <class S>
struct AsciizField {
  S& text;
  size_t size;
};
constexpr AsciizField<std::string> Asciiz(std::string& text, size_t size) { return {text, size}; }
constexpr AsciizField<const std::string> Asciiz(const std::string& text, size_t size) {
  return {text, size};
}

// Counts the bytes of a record's fields and notes where each of its own
// fields starts (an array or a nested record is one field).
class FieldCounter {
 public:
  static constexpr size_t kMaxFields = 64;

  template <class T>
  constexpr void operator()(const T& field) {
    if (depth_ == 0) {
      if (fields < kMaxFields) offsets[fields] = size;
      ++fields;
    }
    ++depth_;
    Count(field);
    --depth_;
  }

  size_t size = 0;
  size_t fields = 0;
  std::array<size_t, kMaxFields> offsets{};

 private:
  constexpr void Count(const uint8_t&) { size += 1; }
  constexpr void Count(const uint16_t&) { size += 2; }
  constexpr void Count(const uint32_t&) { size += 4; }
  template <class S>
  constexpr void Count(const AsciizField<S>& text) {
    size += text.size;
  }
  template <class T, size_t N>
  constexpr void Count(const std::array<T, N>& items) {
    for (const T& item : items) (*this)(item);
  }
  template <class R>
  constexpr void Count(const R& nested) {
    RecordFields(nested, *this);
  }

  int depth_ = 0;
};

// Puts the fields, in order, into little-endian bytes.
class FieldWriter {
 public:
  explicit FieldWriter(std::span<uint8_t> out) : out_(out) {}

  void operator()(const uint8_t& v) { PutU8(Take(1), v); }
  void operator()(const uint16_t& v) { PutU16(Take(2), v); }
  void operator()(const uint32_t& v) { PutU32(Take(4), v); }
  void operator()(const AsciizField<const std::string>& field) {
    uint8_t* p = Take(field.size);
    std::fill(p, p + field.size, uint8_t{0});
    const size_t length = field.size == 0 ? 0 : std::min(field.text.size(), field.size - 1);
    for (size_t i = 0; i < length; ++i) p[i] = static_cast<uint8_t>(field.text[i]);
  }
  template <size_t N>
  void operator()(const std::array<uint8_t, N>& bytes) {
    std::copy(bytes.begin(), bytes.end(), Take(N));
  }
  template <class T, size_t N>
  void operator()(const std::array<T, N>& items) {
    for (const T& item : items) (*this)(item);
  }
  template <class R>
  void operator()(const R& nested) {
    RecordFields(nested, *this);
  }

 private:
  uint8_t* Take(size_t bytes) {
    uint8_t* p = out_.data() + at_;
    at_ += bytes;
    return p;
  }
  std::span<uint8_t> out_;
  size_t at_ = 0;
};

// Takes the fields, in order, back from little-endian bytes.
class FieldReader {
 public:
  explicit FieldReader(std::span<const uint8_t> in) : in_(in) {}

  void operator()(uint8_t& v) { v = GetU8(Take(1)); }
  void operator()(uint16_t& v) { v = GetU16(Take(2)); }
  void operator()(uint32_t& v) { v = GetU32(Take(4)); }
  void operator()(const AsciizField<std::string>& field) {
    const uint8_t* p = Take(field.size);
    size_t length = 0;
    while (length + 1 < field.size && p[length] != 0) ++length;
    field.text.assign(reinterpret_cast<const char*>(p), length);
  }
  template <size_t N>
  void operator()(std::array<uint8_t, N>& bytes) {
    const uint8_t* p = Take(N);
    std::copy(p, p + N, bytes.begin());
  }
  template <class T, size_t N>
  void operator()(std::array<T, N>& items) {
    for (T& item : items) (*this)(item);
  }
  template <class R>
  void operator()(R& nested) {
    RecordFields(nested, *this);
  }

 private:
  const uint8_t* Take(size_t bytes) {
    const uint8_t* p = in_.data() + at_;
    at_ += bytes;
    return p;
  }
  std::span<const uint8_t> in_;
  size_t at_ = 0;
};

// The fields of a Record counted: RecordSize<R>() is its size in bytes,
// FieldOffset<R>(i) where its field i starts.
template <class Record>
constexpr FieldCounter CountFields() {
  Record record{};
  const Record& fields = record;
  FieldCounter counter;
  RecordFields(fields, counter);
  return counter;
}
template <class Record>
constexpr size_t RecordSize() {
  return CountFields<Record>().size;
}
template <class Record>
constexpr size_t FieldOffset(size_t field) {
  return CountFields<Record>().offsets[field];
}

// Encode and Decode of a record of N bytes; its fields must fill them.
template <class Record, size_t N>
void EncodeFields(const Record& record, std::span<uint8_t, N> out) {
  static_assert(RecordSize<Record>() == N, "the fields do not fill the record");
  FieldWriter writer(out);
  RecordFields(record, writer);
}
template <class Record, size_t N>
Record DecodeFields(std::span<const uint8_t, N> in) {
  static_assert(RecordSize<Record>() == N, "the fields do not fill the record");
  Record record;
  FieldReader reader(in);
  RecordFields(record, reader);
  return record;
}

}  // namespace vantrel
