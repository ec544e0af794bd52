// The one way on-disk records are encoded and decoded: each record lists
// its fields once, in file order, as a table of its members
//
//   constexpr auto RecordFields(RecordTag<JamIndexRecord>) {
//     return std::tuple{&JamIndexRecord::toCrc, &JamIndexRecord::headerOffset};
//   }
//
// and its Encode and Decode walk that table: FieldWriter puts each member
// into little-endian bytes, FieldReader takes it back. The sizes follow
// from the members' types alone, so that
//
//   static_assert(RecordSize<JamIndexRecord>() == kJamIndexRecordSize);
//
// proves at compile time that the fields fill the record exactly, and
// FieldOffsets<R>() gives where each one starts. A member is an unsigned
// number of 8, 16 or 32 bits or a signed one of 32, a std::array of them, a
// record with a table of its own, a fixed NUL-terminated text (Asciiz) or a
// length-prefixed one (LengthPrefixed). Unread(n) stands for n bytes the
// program passes over: Decode skips them and Encode leaves them as they are.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>

#include "support/coding.h"

namespace vantrel {

// Names the record whose field table RecordFields gives.
template <class Record>
struct RecordTag {};

// A text member stored in `size` bytes: at most size - 1 characters, then
// NUL bytes to the end of the field. Read up to the first NUL, never past
// the last byte but one.
template <class Record>
struct AsciizMember {
  std::string Record::*member;
  size_t size;
};
template <class Record>
constexpr AsciizMember<Record> Asciiz(std::string Record::*member, size_t size) {
  return {member, size};
}

// A text member stored as a length byte and `capacity` characters. Read:
// a length above the capacity is taken as the capacity. Written: the text
// cut to the capacity; the bytes after it are left as they are.
template <class Record>
struct LengthPrefixedMember {
  std::string Record::*member;
  size_t capacity;
};
template <class Record>
constexpr LengthPrefixedMember<Record> LengthPrefixed(std::string Record::*member,
                                                      size_t capacity) {
  return {member, capacity};
}

// Bytes of a record that belong to no member.
struct UnreadBytes {
  size_t size;
};
constexpr UnreadBytes Unread(size_t size) { return {size}; }

namespace record_detail {

template <class T>
struct IsStdArray : std::false_type {};
template <class T, size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};

template <class T>
constexpr size_t ValueSize();

template <class Record>
constexpr size_t FieldSize(const AsciizMember<Record>& field) {
  return field.size;
}
template <class Record>
constexpr size_t FieldSize(const LengthPrefixedMember<Record>& field) {
  return field.capacity + 1;
}
constexpr size_t FieldSize(UnreadBytes field) { return field.size; }
template <class Record, class T>
constexpr size_t FieldSize(T Record::*) {
  return ValueSize<T>();
}

// The bytes a value of type T takes: a number, an array, or a record
// (the sum of its fields).
template <class T>
constexpr size_t ValueSize() {
  if constexpr (std::is_same_v<T, uint8_t>) {
    return 1;
  } else if constexpr (std::is_same_v<T, uint16_t>) {
    return 2;
  } else if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, int32_t>) {
    return 4;
  } else if constexpr (IsStdArray<T>::value) {
    return std::tuple_size_v<T> * ValueSize<typename T::value_type>();
  } else {
    return std::apply([](auto... fields) { return (size_t{0} + ... + FieldSize(fields)); },
                      RecordFields(RecordTag<T>{}));
  }
}

}  // namespace record_detail

// The size in bytes of a Record's fields.
template <class Record>
constexpr size_t RecordSize() {
  return record_detail::ValueSize<Record>();
}

// Where each field of the Record's table starts.
template <class Record>
constexpr auto FieldOffsets() {
  constexpr auto fields = RecordFields(RecordTag<Record>{});
  std::array<size_t, std::tuple_size_v<decltype(fields)>> offsets{};
  size_t at = 0;
  size_t i = 0;
  std::apply([&](auto... field) { ((offsets[i++] = at, at += record_detail::FieldSize(field)), ...); },
             fields);
  return offsets;
}

// Puts a record's fields, in order, into little-endian bytes.
class FieldWriter {
 public:
  explicit FieldWriter(std::span<uint8_t> out) : out_(out) {}

  template <class Record>
  void Write(const Record& record) {
    std::apply([&](auto... field) { (Field(record, field), ...); },
               RecordFields(RecordTag<Record>{}));
  }

 private:
  template <class Record, class T>
  void Field(const Record& record, T Record::*member) {
    Value(record.*member);
  }
  template <class Record>
  void Field(const Record& record, const AsciizMember<Record>& text) {
    const std::string& s = record.*text.member;
    uint8_t* p = Take(text.size);
    std::fill(p, p + text.size, uint8_t{0});
    const size_t length = text.size == 0 ? 0 : std::min(s.size(), text.size - 1);
    for (size_t i = 0; i < length; ++i) p[i] = static_cast<uint8_t>(s[i]);
  }
  template <class Record>
  void Field(const Record& record, const LengthPrefixedMember<Record>& text) {
    PutShortString(Take(text.capacity + 1), text.capacity, record.*text.member);
  }
  template <class Record>
  void Field(const Record&, UnreadBytes unread) {
    Take(unread.size);
  }
  void Value(uint8_t v) { PutU8(Take(1), v); }
  void Value(uint16_t v) { PutU16(Take(2), v); }
  void Value(uint32_t v) { PutU32(Take(4), v); }
  void Value(int32_t v) { PutI32(Take(4), v); }
  template <size_t N>
  void Value(const std::array<uint8_t, N>& bytes) {
    std::copy(bytes.begin(), bytes.end(), Take(N));
  }
  template <class T, size_t N>
  void Value(const std::array<T, N>& items) {
    for (const T& item : items) Value(item);
  }
  template <class Nested>
  void Value(const Nested& nested) {
    Write(nested);
  }
  uint8_t* Take(size_t bytes) {
    uint8_t* p = out_.data() + at_;
    at_ += bytes;
    return p;
  }

  std::span<uint8_t> out_;
  size_t at_ = 0;
};

// Takes a record's fields, in order, back from little-endian bytes.
class FieldReader {
 public:
  explicit FieldReader(std::span<const uint8_t> in) : in_(in) {}

  template <class Record>
  void Read(Record& record) {
    std::apply([&](auto... field) { (Field(record, field), ...); },
               RecordFields(RecordTag<Record>{}));
  }

 private:
  template <class Record, class T>
  void Field(Record& record, T Record::*member) {
    Value(record.*member);
  }
  template <class Record>
  void Field(Record& record, const AsciizMember<Record>& text) {
    const uint8_t* p = Take(text.size);
    size_t length = 0;
    while (length + 1 < text.size && p[length] != 0) ++length;
    (record.*text.member).assign(reinterpret_cast<const char*>(p), length);
  }
  template <class Record>
  void Field(Record& record, const LengthPrefixedMember<Record>& text) {
    record.*text.member = GetShortString(Take(text.capacity + 1), text.capacity);
  }
  template <class Record>
  void Field(Record&, UnreadBytes unread) {
    Take(unread.size);
  }
  void Value(uint8_t& v) { v = GetU8(Take(1)); }
  void Value(uint16_t& v) { v = GetU16(Take(2)); }
  void Value(uint32_t& v) { v = GetU32(Take(4)); }
  void Value(int32_t& v) { v = GetI32(Take(4)); }
  template <size_t N>
  void Value(std::array<uint8_t, N>& bytes) {
    const uint8_t* p = Take(N);
    std::copy(p, p + N, bytes.begin());
  }
  template <class T, size_t N>
  void Value(std::array<T, N>& items) {
    for (T& item : items) Value(item);
  }
  template <class Nested>
  void Value(Nested& nested) {
    Read(nested);
  }
  const uint8_t* Take(size_t bytes) {
    const uint8_t* p = in_.data() + at_;
    at_ += bytes;
    return p;
  }

  std::span<const uint8_t> in_;
  size_t at_ = 0;
};

// Encode and Decode of a record of N bytes; its fields must fill them.
template <class Record, size_t N>
void EncodeFields(const Record& record, std::span<uint8_t, N> out) {
  static_assert(RecordSize<Record>() == N, "the fields do not fill the record");
  FieldWriter(out).Write(record);
}
template <class Record, size_t N>
Record DecodeFields(std::span<const uint8_t, N> in) {
  static_assert(RecordSize<Record>() == N, "the fields do not fill the record");
  Record record;
  FieldReader(in).Read(record);
  return record;
}

}  // namespace vantrel
