// What one message-base format is, as the layer that opens areas by type
// letter needs to know it: one constant of this type per format, defined in
// the format's own folder and listed once in the format registry. Nothing
// else above the formats names a format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "area_check.h"
#include "area_pack.h"
#include "message_base.h"

namespace vantrel {

// What a format does with the address control lines of a netmail (INTL,
// FMPT, TOPT) given with a message it saves.
enum class AddressLines : uint8_t {
  kStored,             // stores them as given, like any control line
  kWrittenForNetmail,  // writes its own for a netmail, from the header
  kHeaderFields,       // keeps the addresses in header fields only
};

struct AreaFormat {
  // The type letter of an area spec, upper case ('J'); specs take it in
  // either case.
  char letter;
  // The name sysops know the format by: "JAM", "Squish", "*.MSG".
  const char* name;
  // The value of messageBaseType in the run's settings that selects it.
  uint8_t settingsNumber;
  // The longest area path (what follows the type letter of an area spec)
  // the format holds; a longer one is refused, never cut.
  size_t pathLimit;
  // The most characters of text one message holds, control lines written
  // into the text and line ends counted; 0 where the format sets no limit.
  size_t textLimit;
  // One file per message in the area directory (deleting a message removes
  // its file, so there is no deleted-but-indexed state to finish).
  bool oneFilePerMessage;
  // The save status that means the message is stored but a step after it
  // failed (Squish: trimming the area to its limits); 0 where none does.
  uint16_t storedDespite;
  // The format records the kind of each message (local, echomail, netmail).
  bool keepsMailKind;
  // What a copy into the format leaves to it of the address control lines.
  AddressLines addressLines;
  // The format writes the DIR of a FLAGS control line itself for the direct
  // flag.
  bool writesDirectFlagsLine;
  // A new object of the format's class; nullptr when memory runs out.
  std::unique_ptr<MessageBase> (*make)();
  // "" when the path given to an object made by `make` fits the format in
  // the form the format keeps it, else why not.
  std::string (*pathProblem)(const MessageBase& area);
  // Checks the area at `path`; with `repair`, mends what can be mended
  // under the area lock. `progress` hears how far the check got (a format
  // that reads its area in stages tells each from 0 on).
  AreaCheck (*check)(const std::string& path, bool repair, const ProgressSink& progress);
  // What a status code means when the format gives it a meaning of its own
  // ("no index file (.sqi)"); nullptr for the shared DOS codes and for
  // codes the format does not use.
  const char* (*statusText)(uint16_t code);
  // The code of the last operation without a result of its own (delete,
  // storing a last-read number) of an object made by `make`; 0 when it
  // worked.
  uint16_t (*lastStatus)(const MessageBase& area);
  // Whether something lies at the path of an object made by `make` that
  // creating the area there would start afresh: the area's files (JAM,
  // Squish), any entry of the directory (*.MSG, where an existing empty
  // directory becomes the area). A create is refused then.
  bool (*holdsArea)(MessageBase& area);
  // Rewrites the area at `path` without the space of its deleted messages
  // (`dryRun`: only tells what it would give back), under the area lock.
  PackResult (*pack)(const std::string& path, bool dryRun, const ProgressSink& progress);
  // The purge limits the area at `path` keeps itself; nullptr where the
  // format keeps none.
  uint16_t (*storedLimits)(const std::string& path, StoredLimits* limits);
  // Deletes the messages of these numbers (ascending, each once) from the
  // area of an object made by `make`, writing what deleting them one by
  // one, the highest first, writes, at a cost that grows with the area and
  // not with the area times the messages; `*deleted` gets how many went
  // (the highest ones). 0, or the code of the delete that failed. nullptr
  // where one delete costs little whatever the size of the area.
  uint16_t (*deleteMany)(MessageBase& area, const std::vector<int32_t>& numbers,
                         const ProgressSink& progress, uint64_t* deleted);
};

// A format's `make`: a new object of its class T, nullptr when memory runs
// out (nothing is thrown across the message-base interface).
template <class T, class Base = MessageBase>
std::unique_ptr<Base> MakeAreaObject() noexcept {
  try {
    return std::make_unique<T>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace vantrel
