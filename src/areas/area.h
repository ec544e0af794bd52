// A message area as a value: opened or created by its area spec (a
// type letter, J for JAM, S for Squish or F for *.MSG, then the path), with
// whole messages saved, read, listed and deleted as Message values and
// every failure given back as a Status. Built on the MessageBase interface,
// which Base() still offers for what this API does not cover (the area lock,
// the search for an addressee, rewriting a header). Areas are shared with
// other programs at the same moment: each operation takes the area as it is
// on disk then.
//
// What may be shared: an Area (with its iterations and its Base()) is used
// by one thread at a time; give each thread an Area of its own. Any number
// of processes and threads may have the same message area open at once,
// each through its own Area: the area locks keep their changes apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "area_limits.h"
#include "export.h"
#include "message.h"
#include "message_base.h"
#include "status.h"

namespace vantrel {

// The limits a new area records where its format keeps them (Squish: the
// most messages kept and their age in days); 0 means no limit.
struct AreaLimits {
  uint16_t maxMessages = 0;
  uint16_t keepDays = 0;
};

class Area;
// What an area and its iterations share; private to the implementation.
struct AreaState;

// Steps through the messages of an area in the order of their numbers,
// passing over deleted ones. Other operations on the same area between two
// steps are allowed; the iteration goes on after the last message it gave.
class VANTREL_EXPORT MessageIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = Message;
  using difference_type = std::ptrdiff_t;
  using pointer = const Message*;
  using reference = const Message&;

  MessageIterator() = default;
  const Message& operator*() const { return current_; }
  const Message* operator->() const { return &current_; }
  MessageIterator& operator++();
  void operator++(int) { ++*this; }
  bool operator==(std::default_sentinel_t) const { return done_; }

 private:
  friend class MessageRange;
  MessageIterator(AreaState* shared, int32_t from, bool withText);
  void Settle();

  AreaState* shared_ = nullptr;
  bool withText_ = true;
  bool done_ = true;
  uint64_t generation_ = 0;
  Message current_;
};

// What Area::Messages and Area::Headers return; for range-based for.
class MessageRange {
 public:
  MessageIterator begin() const { return MessageIterator(shared_, from_, withText_); }
  std::default_sentinel_t end() const { return {}; }

 private:
  friend class Area;
  MessageRange(AreaState* shared, int32_t from, bool withText)
      : shared_(shared), from_(from), withText_(withText) {}
  AreaState* shared_;
  int32_t from_;
  bool withText_;
};

class VANTREL_EXPORT Area {
 public:
  // Opens an existing area. A path longer than its format holds
  // (AreaPathLimit) is refused, never cut.
  static StatusOr<Area> Open(const std::string& spec);
  // Creates an area where none exists and opens it; an existing area is
  // left alone (kAlreadyExists).
  static StatusOr<Area> Create(const std::string& spec, AreaLimits limits = {});

  Area(Area&&) noexcept;
  Area& operator=(Area&&) noexcept;
  // Closes the area when it is still open.
  ~Area();

  // Closes the area's files; afterwards every operation fails.
  Status Close();
  bool IsOpen() const;
  const std::string& Spec() const;

  // Stores msg as a new message; the result is its number.
  StatusOr<int32_t> Save(const Message& msg);
  // Message `number` with its header and text; kNotFound when the area
  // holds no such message (never saved or deleted).
  StatusOr<Message> Read(int32_t number);
  // Deletes message `number`.
  Status Delete(int32_t number);
  // Number of messages in the area.
  int32_t Count();
  // Highest message number in use, 0 in an empty area.
  int32_t HighestNumber();
  // The user's last-read message number; 0 when none is stored.
  int32_t LastRead(int32_t user);
  Status SetLastRead(int32_t user, int32_t number);

  // The messages numbered `from` or higher, with their texts.
  MessageRange Messages(int32_t from = 1);
  // The same with headers only (control lines and lines left empty), for
  // listings.
  MessageRange Headers(int32_t from = 1);

  // The open area's MessageBase. Valid while the area is open.
  MessageBase& Base();

 private:
  explicit Area(std::unique_ptr<AreaState> shared);
  Status NotOpen() const;

  std::unique_ptr<AreaState> shared_;
};

}  // namespace vantrel
