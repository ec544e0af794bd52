/*
 * Turns the words after the program name into a checked Arguments value, or into the reason for
 * refusing them, and holds the usage and help texts. ParseArguments looks up the first word in a
 * constant table of commands, sorts the remaining words into positionals and options by that
 * command's row, then converts the collected texts into typed fields in a switch on the command.
 * The first fault met ends the parse with its message. A new option has to be added to the table,
 * the switch and the texts together, and to IsSwitch if it takes no value.
 */
#include "area/area_args.h"

#include <charconv>
#include <map>
#include <set>
#include <tuple>

namespace vantrel::area_tool {

namespace {

// One row of the command table: how many positionals a command takes and which options it accepts.
// ParseArguments checks both before it converts any value, so the code for each command can index
// its positionals without testing the count again.
struct CommandForm {
  Command command;
  // Each row sets at least 1 here, which is what makes reading positionals[0] as the SPEC valid.
  size_t minPositionals;  // SPEC included
  size_t maxPositionals;
  // Names are stored with their leading dashes, as typed. Switches and options with a value stand
  // side by side; IsSwitch tells them apart.
  std::set<std::string> options;
};

const std::map<std::string, CommandForm>& CommandForms() {
  // Built on the first call and shared by later ones. ParseArguments relies on getting the same
  // map each time, since it compares an iterator from one call with end() from another and keeps a
  // reference to the row. SIZE_MAX for read means no upper limit on message numbers.
  static const std::map<std::string, CommandForm> forms = {
      {"create", {Command::kCreate, 1, 1, {"--max-msgs", "--keep-days"}}},
      {"list",
       {Command::kList, 1, 1, {"--json", "--json-lines", "--from", "--limit", "--last", "--quiet"}}},
      {"read", {Command::kRead, 2, SIZE_MAX, {"--json", "--json-lines"}}},
      {"post",
       {Command::kPost, 1, 1,
        {"--from", "--to", "--subject", "--orig", "--dest", "--kind", "--private", "--kludge",
         "--transliterate"}}},
      {"delete", {Command::kDelete, 2, 2, {}}},
      {"count", {Command::kCount, 1, 1, {}}},
      {"lastread", {Command::kLastRead, 2, 3, {}}},
      {"check", {Command::kCheck, 1, 1, {"--repair", "--quiet"}}},
      {"copy", {Command::kCopy, 2, 2, {"--kind", "--skip-damaged", "--quiet"}}},
      {"purge", {Command::kPurge, 1, 1, {"--keep-days", "--max-msgs", "--dry-run", "--quiet"}}},
      {"pack", {Command::kPack, 1, 1, {"--dry-run", "--quiet"}}},
  };
  return forms;
}

// Options that stand alone; every other option takes the next argument.
bool IsSwitch(const std::string& option) {
  // A switch missing from this list would swallow the argument after it as its value.
  return option == "--json" || option == "--json-lines" || option == "--private" ||
         option == "--repair" || option == "--transliterate" || option == "--skip-damaged" ||
         option == "--dry-run" || option == "--quiet";
}

// A whole decimal number within [0, max].
std::optional<uint64_t> ParseNumber(const std::string& text, uint64_t max) {
  // The largest 64-bit number has 20 digits, so longer text is refused unread, even when it is
  // only padded with zeros: 21 characters ending in 1 do not pass as 1.
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  // For an unsigned type from_chars accepts no sign and skips no blanks, so "-5", "+5" and " 5"
  // all fail here. Leading zeros are accepted: "007" gives 7.
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Three separate failures: no digits or a value beyond 64 bits (ec), something left over after
  // the digits, as in "12a" (ptr stops at the a), and a number above the caller's max.
  if (ec != std::errc() || ptr != end || value > max) return std::nullopt;
  return value;
}

// Empty text is refused before ParseAddress is asked, so "--orig=" is an error and not a way to
// say "no address".
std::optional<NetAddress> ParseAddressArgument(const std::string& text) {
  NetAddress addr;
  if (text.empty() || !ParseAddress(text, NetAddress{}, addr)) return std::nullopt;
  return addr;
}

// An outcome without arguments is what marks a refusal; the text goes along as its reason.
ParseOutcome Refuse(const std::string& why) { return ParseOutcome{std::nullopt, why}; }

// The match is exact and in lower case, so "Echo" is refused.
std::optional<MailKind> ParseKind(const std::string& text) {
  if (text == "local") return MailKind::kLocal;
  if (text == "echo") return MailKind::kEcho;
  if (text == "net") return MailKind::kNet;
  return std::nullopt;
}

}  // namespace

std::string UsageText() {
  return "usage:\n"
         "  vantrel-area create SPEC [--max-msgs N] [--keep-days N]\n"
         "  vantrel-area list SPEC [--from N] [--limit K] [--last K] [--json | --json-lines] [--quiet]\n"
         "  vantrel-area read SPEC NUMBER... [--json | --json-lines]\n"
         "  vantrel-area post SPEC --from NAME --to NAME --subject TEXT [--orig ADDR]\n"
         "               [--dest ADDR] [--kind local|echo|net] [--private] [--kludge LINE]...\n"
         "               [--transliterate]   (the message text on standard input)\n"
         "  vantrel-area delete SPEC NUMBER\n"
         "  vantrel-area count SPEC\n"
         "  vantrel-area lastread SPEC USER [NUMBER]\n"
         "  vantrel-area check SPEC [--repair] [--quiet]\n"
         "  vantrel-area copy SPEC TARGET [--kind local|echo|net] [--skip-damaged] [--quiet]\n"
         "  vantrel-area purge SPEC [--keep-days N] [--max-msgs N] [--dry-run] [--quiet]\n"
         "  vantrel-area pack SPEC [--dry-run] [--quiet]\n"
         "  vantrel-area --help | --version\n"
         "SPEC is a type letter and the area path, e.g. J/var/spool/fido/jam/stats\n"
         "For a *.MSG area (F, a directory) create makes the directory; --max-msgs and\n"
         "--keep-days mean nothing there.\n";
}

std::string HelpText() {
  // The hex escapes further down are each followed by a backslash or a blank. That matters when
  // editing: a hex escape takes in every hex digit that follows it, so a letter from a to f
  // directly after one would change the byte.
  return "vantrel-area: create a FidoNet message area, look into it and post to it.\n"
         "\n" +
         UsageText() +
         "\n"
         "SPEC     a type letter, then the area path with no blank between:\n"
         "           J  JAM: the base path without extension (PATH.jhr, .jdt, .jdx, .jlr);\n"
         "              up to 124 characters\n"
         "           S  Squish: the base path without extension (PATH.sqd, .sqi, .sql);\n"
         "              up to 80 characters once made absolute\n"
         "           F  *.MSG: the directory that holds one file per message;\n"
         "              up to 110 characters\n"
         "NUMBER   a message number, as list shows them (1 to 2147483647)\n"
         "USER     a user number: the BBS's number of the user whose last-read\n"
         "         message is shown or, with NUMBER, stored (0 to 2147483647)\n"
         "ADDR     a FidoNet address zone:net/node.point, e.g. 2:250/12 or 2:250/12.3\n"
         "\n"
         "create   makes a new area; an existing one is left alone (status 1).\n"
         "         --max-msgs N and --keep-days N (0 to 65535, 0 = no limit) are kept\n"
         "         by Squish only, for the packer; JAM and *.MSG keep no such limits.\n"
         "list     one line per message: number, names, subject, date and time.\n"
         "         --from N starts at message N, --limit K shows at most K messages,\n"
         "         --last K the last K. A damaged message is named on standard error\n"
         "         (\"message 3: damaged (header signature); vantrel-area check SPEC\")\n"
         "         and the exit status is 1; the others are listed all the same.\n"
         "read     messages with their header, control lines and text, one or more\n"
         "         numbers in the order given; a damaged one is named (status 1).\n"
         "         --json gives list and read as JSON (one array; read of one\n"
         "         message one object, with the date also as \"written\" in ISO 8601),\n"
         "         --json-lines as one JSON object a line. Output is written as the\n"
         "         messages are read.\n"
         "post     stores a new local message, the text read from standard input\n"
         "         (UTF-8). The message number is printed. --kludge adds a control\n"
         "         line (without its leading character 1) and may be given again.\n"
         "         Areas hold code page 437: a character it lacks is refused with its\n"
         "         line, unless --transliterate replaces it by its nearest form\n"
         "         (through iconv: \xE2\x80\x99 to ', \xE2\x82\xAC to EUR). What a format keeps of\n"
         "         a message: JAM all of it (one header holds up to 4,000 bytes of\n"
         "         names, subject and control lines); Squish and *.MSG cut names and\n"
         "         subjects to their header fields of 36 and 72 bytes; Squish refuses\n"
         "         a text over 34,000 characters, control lines counted.\n"
         "delete   deletes one message.\n"
         "count    prints the number of messages.\n"
         "lastread prints, or with NUMBER stores, a user's last-read message.\n"
         "check    looks for damage; --repair mends what can be mended.\n"
         "copy     saves every message of SPEC into the area TARGET (another SPEC,\n"
         "         of any format; created when missing): names, addresses, date,\n"
         "         flags, control lines and text. For each message the target did\n"
         "         not keep whole (a name cut to its field, a flag the format lacks)\n"
         "         one line says what it lost. A failure stops the copy with how\n"
         "         far it got: \"copied N of M; stopped at message K: CAUSE\"; a damaged\n"
         "         message stops it too, unless --skip-damaged passes over each one\n"
         "         (named; status 1). The kind (local, echo, net) goes with the\n"
         "         message where the source keeps it (JAM; a netmail's address lines);\n"
         "         --kind gives it to the others, which are otherwise netmail when\n"
         "         addressed to a node and else local.\n"
         "purge    deletes the oldest messages beyond the limits: those written more\n"
         "         than --keep-days N days ago, then the lowest numbered beyond\n"
         "         --max-msgs N (0 to 4294967295, 0 = no limit). Without them a Squish\n"
         "         area's own limits apply. --dry-run tells what would go.\n"
         "pack     gives back the space of deleted messages (JAM, Squish); numbers,\n"
         "         unique ids and last-read records stay. --dry-run tells how much.\n"
         "         --quiet (list, check, copy, purge, pack) shows no progress line on a\n"
         "         terminal.\n"
         "\n"
         "Exit status: 0 done, 1 the area or the operation failed, 2 bad arguments.\n";
}

// The command must come first, but after it options and positionals may be mixed: "read J/a --json
// 3" gives the positionals J/a and 3 and the switch --json.
ParseOutcome ParseArguments(const std::vector<std::string>& args) {
  if (args.empty()) return Refuse("no command given");
  const auto formIt = CommandForms().find(args[0]);
  if (formIt == CommandForms().end()) return Refuse("unknown command '" + args[0] + "'");
  const CommandForm& form = formIt->second;

  Arguments out;
  out.command = form.command;
  std::vector<std::string> positionals;
  std::map<std::string, std::vector<std::string>> options;  // option -> its values
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A word with a single dash counts as positional, so "-5" as a message number is refused later
    // by ParseNumber, not as an unknown option. An empty argument also lands here, which is why
    // the spec is tested for emptiness below.
    if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      positionals.push_back(arg);
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    // Only the first '=' splits, so "--subject=a=b" has the value "a=b". "--subject=" gives an
    // empty value, which still counts as given and does not take the next argument.
    if (const size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    // Tested before the value is fetched, so an option of another command is named as such and not
    // reported as lacking a value.
    if (form.options.count(name) == 0) {
      return Refuse("option " + name + " does not belong to '" + args[0] + "'");
    }
    if (IsSwitch(name)) {
      if (value) return Refuse("option " + name + " takes no value");
      // The empty string only marks the switch as present. It keeps the list non-empty, as the
      // lookup further down needs, and repeating a switch does no harm.
      options[name].push_back("");
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) return Refuse("option " + name + " needs a value");
      // The next argument is taken whatever it looks like, so a value may itself begin with
      // dashes: "--subject --private" sets the subject to "--private". Advancing i keeps the loop
      // from reading it again.
      value = args[++i];
    }
    // Only --kludge may collect several values. For the others a second value would go unnoticed,
    // because the lookup below returns the first.
    if (name != "--kludge" && options.count(name) != 0) {
      return Refuse("option " + name + " given twice");
    }
    options[name].push_back(*value);
  }

  if (positionals.size() < form.minPositionals || positionals.size() > form.maxPositionals) {
    return Refuse("wrong number of arguments for '" + args[0] + "'");
  }
  out.spec = positionals[0];
  if (out.spec.empty()) return Refuse("empty area spec");
  // Returns the first value of an option, or null when it was not given. The pointer leads into
  // the options map, which no longer changes from here on.
  auto option = [&options](const std::string& name) -> const std::string* {
    auto it = options.find(name);
    return it == options.end() ? nullptr : &it->second.front();
  };
  // These fields can be set for every command alike: where the table row lacks the option, the
  // first pass has already refused it, so the lookup finds nothing and the field stays false.
  out.json = option("--json") != nullptr;
  out.jsonLines = option("--json-lines") != nullptr;
  if (out.json && out.jsonLines) return Refuse("--json and --json-lines exclude each other");
  out.repair = option("--repair") != nullptr;

  switch (out.command) {
    case Command::kCreate:
      // Each option name is paired with the field it fills, so both share one range check. A field
      // whose option is absent keeps its default of 0.
      for (const auto& [name, target] :
           {std::pair{"--max-msgs", &out.maxMessages}, std::pair{"--keep-days", &out.keepDays}}) {
        if (const std::string* text = option(name)) {
          // The bound matches the 16-bit field, so the cast below loses nothing: 65535 passes and
          // 65536 is refused.
          auto n = ParseNumber(*text, UINT16_MAX);
          if (!n) return Refuse(std::string(name) + " wants a number from 0 to 65535");
          *target = static_cast<uint16_t>(*n);
        }
      }
      break;
    case Command::kRead:
    case Command::kDelete: {
      // Starts at 1 because positionals[0] is the SPEC. The table demands at least two positionals
      // for both commands, so numbers is not empty when front() is read; delete allows exactly two
      // and so gets one number.
      for (size_t i = 1; i < positionals.size(); ++i) {
        auto n = ParseNumber(positionals[i], INT32_MAX);
        if (!n || *n == 0) return Refuse("message number must be a number from 1 to 2147483647");
        out.numbers.push_back(static_cast<int32_t>(*n));
      }
      out.number = out.numbers.front();
      out.hasNumber = true;
      break;
    }
    case Command::kLastRead: {
      auto user = ParseNumber(positionals[1], INT32_MAX);
      if (!user) return Refuse("user must be a number from 0 to 2147483647");
      out.user = static_cast<int32_t>(*user);
      if (positionals.size() == 3) {
        auto n = ParseNumber(positionals[2], INT32_MAX);
        // Unlike read and delete, 0 is accepted as the message number here. That is why hasNumber,
        // not the value, tells storing from showing.
        if (!n) return Refuse("message number must be a number from 0 to 2147483647");
        out.number = static_cast<int32_t>(*n);
        out.hasNumber = true;
      }
      break;
    }
    case Command::kPost: {
      // Only presence is required, so "--subject=" passes with an empty subject. When several are
      // missing, the first in this order is named.
      for (const char* required : {"--from", "--to", "--subject"}) {
        if (!option(required)) return Refuse(std::string("post needs ") + required);
      }
      out.fromName = *option("--from");
      out.toName = *option("--to");
      out.subject = *option("--subject");
      for (const auto& [name, target] :
           {std::pair{"--orig", &out.origAddress}, std::pair{"--dest", &out.destAddress}}) {
        if (const std::string* text = option(name)) {
          auto addr = ParseAddressArgument(*text);
          if (!addr) return Refuse(std::string(name) + " wants an address zone:net/node.point");
          *target = *addr;
        }
      }
      if (const std::string* kind = option("--kind")) {
        const std::optional<MailKind> parsed = ParseKind(*kind);
        if (!parsed) return Refuse("--kind wants local, echo or net");
        out.kind = *parsed;
      }
      out.privateFlag = option("--private") != nullptr;
      out.transliterate = option("--transliterate") != nullptr;
      // Takes the whole list, so control lines keep the order in which they were given.
      if (auto it = options.find("--kludge"); it != options.end()) out.kludges = it->second;
      break;
    }
    case Command::kPurge:
      // The targets are optionals: "--max-msgs 0" stores a 0, which stays distinct from the option
      // not being given at all.
      for (const auto& [name, target] : {std::pair{"--keep-days", &out.purgeKeepDays},
                                         std::pair{"--max-msgs", &out.purgeMaxMessages}}) {
        if (const std::string* text = option(name)) {
          auto n = ParseNumber(*text, UINT32_MAX);
          if (!n) return Refuse(std::string(name) + " wants a number from 0 to 4294967295");
          *target = static_cast<uint32_t>(*n);
        }
      }
      // Purge takes --dry-run and --quiet just as pack does, so it runs on into that case to read
      // them.
      [[fallthrough]];
    case Command::kPack:
      out.dryRun = option("--dry-run") != nullptr;
      out.quiet = option("--quiet") != nullptr;
      break;
    case Command::kCopy:
      out.target = positionals[1];
      // The copy command looks at the first letter of the target to find its format, so an empty
      // one must not get that far.
      if (out.target.empty()) return Refuse("empty area spec");
      if (const std::string* kind = option("--kind")) {
        // The optional is assigned directly and then tested. Without --kind it stays unset, which
        // leaves the choice of kind to the copy.
        out.copyKind = ParseKind(*kind);
        if (!out.copyKind) return Refuse("--kind wants local, echo or net");
      }
      out.skipDamaged = option("--skip-damaged") != nullptr;
      out.quiet = option("--quiet") != nullptr;
      break;
    case Command::kList:
      out.quiet = option("--quiet") != nullptr;
      for (const auto& [name, target, least] :
           {std::tuple{"--from", &out.from, uint64_t{1}},
            std::tuple{"--limit", &out.limit, uint64_t{1}},
            std::tuple{"--last", &out.last, uint64_t{1}}}) {
        if (const std::string* text = option(name)) {
          auto n = ParseNumber(*text, INT32_MAX);
          // An explicit 0 is refused although 0 in limit and last means no bound; leaving the
          // option out is the way to get that.
          if (!n || *n < least) return Refuse(std::string(name) + " wants a number from 1 to 2147483647");
          *target = static_cast<int32_t>(*n);
        }
      }
      break;
    case Command::kCheck:
      // Here --repair needs no handling, as it was read before the switch.
      out.quiet = option("--quiet") != nullptr;
      break;
    case Command::kCount:
      break;
  }
  return ParseOutcome{out, ""};
}

}  // namespace vantrel::area_tool
