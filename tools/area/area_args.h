// The command line of vantrel-area: which command, on which area, with
// which options. Parsing only checks the form of the arguments; whether the
// area exists is the commands' business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "areas/message.h"
#include "msgbase/net_address.h"

namespace vantrel::area_tool {

enum class Command { kCreate, kList, kRead, kPost, kDelete, kCount, kLastRead, kCheck, kCopy,
                     kPurge, kPack };

struct Arguments {
  Command command = Command::kList;
  std::string spec;  // type letter and area path
  // copy: the area the messages go into (SPEC is the one they come from)
  std::string target;
  bool json = false;
  // list, read: one JSON object a line instead of one array
  bool jsonLines = false;
  // check: mend what can be mended
  bool repair = false;

  // create
  uint16_t maxMessages = 0;
  uint16_t keepDays = 0;

  // read, delete: the message; lastread: the number to store, if given
  int32_t number = 0;
  bool hasNumber = false;
  // read: every message asked for, in the order given (number is the first)
  std::vector<int32_t> numbers;

  // list: the messages numbered `from` or higher, at most `limit` of them,
  // of those the last `last`; 0 = no such bound
  int32_t from = 1;
  int32_t limit = 0;
  int32_t last = 0;

  // copy: the kind of messages whose source keeps none; go on past
  // damaged messages
  std::optional<MailKind> copyKind;
  bool skipDamaged = false;
  // lastread
  int32_t user = 0;

  // post; texts are UTF-8 as given on the command line
  std::string fromName;
  std::string toName;
  std::string subject;
  NetAddress origAddress;
  NetAddress destAddress;
  MailKind kind = MailKind::kLocal;
  bool privateFlag = false;
  std::vector<std::string> kludges;
  // replace characters code page 437 lacks by their nearest form
  bool transliterate = false;

  // purge: the limits given (unset: the area's own)
  std::optional<uint32_t> purgeKeepDays;
  std::optional<uint32_t> purgeMaxMessages;
  // purge, pack: tell without doing; no progress line
  bool dryRun = false;
  bool quiet = false;
};

struct ParseOutcome {
  std::optional<Arguments> arguments;
  std::string error;  // why the arguments were refused
};

// Parses the arguments after the program name.
ParseOutcome ParseArguments(const std::vector<std::string>& args);

// The usage text printed with a refused command line.
std::string UsageText();
// What --help prints: the usage and what each command and argument means.
std::string HelpText();

}  // namespace vantrel::area_tool
