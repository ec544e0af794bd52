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
#include <vector>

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
// What the iterations of one MessageRange have met; private as well.
struct IterationState;

// Steps through the messages of an area in the order of their numbers,
// passing over deleted ones. Other operations on the same area between two
// steps are allowed; the iteration goes on after the last message it gave.
//
// A message that cannot be read whole (what the area holds of it does not
// fit the format, or a read of it failed) is never given: the iteration
// passes over it and goes on with the next message, so that everything
// readable is seen. What it passed over is told twice over:
// - Faults() names the messages passed over on the way to the message the
//   iterator now stands on (or to the end), one ReadFault each (its number,
//   0 where the area cannot tell it; kMessageDamaged or the code of the read
//   that failed; what is wrong), for a caller that reports each one;
// - MessageRange::status(), in the manner of LevelDB's Iterator::status(),
//   is Ok while nothing was passed over and otherwise the first such failure
//   (kDamaged or kIOError), for a caller that only checks after the loop:
//
//     MessageRange messages = area.Messages();
//     for (const Message& m : messages) Show(m);
//     if (!messages.status().Ok()) Complain(messages.status());
//
// An iteration keeps its area open (it shares the area with the Area it
// came from), so a loop over `Area::Open(spec)->Messages()` is safe; it
// ends early when the area is closed with Area::Close.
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
  // The messages passed over in the last step, because they could not be
  // read whole.
  const std::vector<ReadFault>& Faults() const { return faults_; }

 private:
  friend class MessageRange;
  MessageIterator(std::shared_ptr<AreaState> shared, std::shared_ptr<IterationState> state,
                  int32_t from, bool withText);
  void Settle();
  // Keeps the faults of the step, those of messages already given or passed
  // over left out.
  void Keep(std::vector<ReadFault> faults);

  std::shared_ptr<AreaState> shared_;
  std::shared_ptr<IterationState> state_;
  bool withText_ = true;
  bool done_ = true;
  uint64_t generation_ = 0;
  Message current_;
  std::vector<ReadFault> faults_;
};

// What Area::Messages and Area::Headers return; for range-based for. It
// shares the area, which stays open as long as a range or an iterator
// holds it.
class VANTREL_EXPORT MessageRange {
 public:
  MessageIterator begin() const;
  std::default_sentinel_t end() const { return {}; }
  // Ok while the iterations of this range have passed over no message;
  // otherwise why the first one they passed over could not be read
  // (kDamaged with what is wrong, or kIOError with the read's code).
  Status status() const;

 private:
  friend class Area;
  MessageRange(std::shared_ptr<AreaState> shared, int32_t from, bool withText);
  std::shared_ptr<AreaState> shared_;
  std::shared_ptr<IterationState> state_;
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
  // The area is closed when the last of this Area and the ranges and
  // iterators made from it goes.
  ~Area();

  // Closes the area's files now; afterwards every operation fails and the
  // iterations end.
  Status Close();
  bool IsOpen() const;
  const std::string& Spec() const;

  // Stores msg as a new message; the result is its number. A message the
  // area would not give back as it is is refused (kInvalidArgument, naming
  // the line or the field): a text longer than the format holds, a control
  // or text line holding CR, LF or NUL, a text line starting with the
  // control-line character 1, a date outside 1980 to 2079.
  StatusOr<int32_t> Save(const Message& msg);
  // Message `number` with its header and text; kNotFound when the area
  // holds no such message (never saved or deleted); kDamaged when what the
  // area holds of it does not fit the format (Text() names what is wrong:
  // "header signature"), kIOError when a read of it failed (AreaCode() is
  // the read's code). Never a blank or shortened message with success.
  // The kind is filled where the format records it (JAM) or the message
  // shows it (a netmail's INTL, FMPT or TOPT control line), else unset.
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

  // The messages numbered `from` or higher, with their texts; see
  // MessageIterator for the messages that cannot be read.
  MessageRange Messages(int32_t from = 1);
  // The same with headers only (control lines and lines left empty), for
  // listings.
  MessageRange Headers(int32_t from = 1);

  // The open area's MessageBase. Valid while the area is open.
  MessageBase& Base();

 private:
  explicit Area(std::shared_ptr<AreaState> shared);
  Status NotOpen() const;
  friend VANTREL_EXPORT Area AdoptOpenArea(std::unique_ptr<MessageBase> base, std::string spec);

  std::shared_ptr<AreaState> shared_;
};

}  // namespace vantrel
