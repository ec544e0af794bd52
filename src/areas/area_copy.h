// Copying a message from one area into another, of the same or another
// format: what the target writes of its own is left to it, the kind is
// kept, reply links are renumbered, and what the target could not hold is
// told.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "area.h"
#include "export.h"
#include "message.h"

namespace vantrel {

// The numbers the messages of a copy got in its target, for the reply
// links of the messages after them. Sources give their messages in
// ascending order, so the table is a sorted list: 8 bytes a message.
class VANTREL_EXPORT CopyNumbers {
 public:
  // Message `from` of the source is message `to` of the target.
  void Add(int32_t from, int32_t to);
  // The target's number of source message `from`, if it was copied.
  std::optional<int32_t> Find(int32_t from) const;

 private:
  std::vector<std::pair<int32_t, int32_t>> numbers_;
  bool sorted_ = true;
};

struct CopyOptions {
  // The kind of a message whose source neither records nor shows one (see
  // Area::Read); unset: netmail when it is addressed to a node, else local.
  std::optional<MailKind> kind;
};

// What a copy made of one message.
struct CopiedMessage {
  int32_t number = 0;  // its number in the target
  // What the target did not keep, one readable line each ("from cut to 35
  // characters", "kind echomail not kept", "reply-to link dropped (message
  // not copied)"); empty when it kept all of it.
  std::vector<std::string> losses;
};

// `msg` as it is to be saved into an area of the format of `targetLetter`
// (the type letter of its spec): without its number,
// with its kind settled, and without the control lines the format writes
// of its own from the header (the address lines of a netmail, the DIR of a
// FLAGS line), which would otherwise stand twice. A destination of net 0
// node 0 is no destination.
VANTREL_EXPORT Message ForTarget(Message msg, char targetLetter, const CopyOptions& options = {});

// Saves `msg`, read from another area, into `target`, reads it back and
// tells what was lost. Its reply-to link is given the number the answered
// message got (from `numbers`, to which this message is added); the links
// to later answers are dropped, since readers link replies again from the
// answers. A failed save or read-back is the result's status.
VANTREL_EXPORT StatusOr<CopiedMessage> CopyMessage(const Message& msg, Area& target, CopyNumbers& numbers,
                                    const CopyOptions& options = {});

}  // namespace vantrel
