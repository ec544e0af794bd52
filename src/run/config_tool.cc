/*
 * Implements the command-line tool that shows, changes and creates the settings file.
 * RunConfigTool parses the arguments into Options and hands them to Show, Set or Init, whose
 * results become the exit status. Changes are made to the file's bytes in memory, checked there,
 * and then stored through a temporary file that takes the target's place in one rename. A refused
 * setting therefore leaves the file as it was.
 */
#include "run/config_tool.h"

#include <array>
#include <nlohmann/json.hpp>
#include <ostream>
#include <random>

#include "areas/area_limits.h"
#include "run/config_values.h"
#include "run/program_version.h"
#include "run/stats_config.h"
#include "support/coding.h"
#include "support/cp437.h"
#include "support/dos_error_text.h"
#include "support/file_access.h"
#include "support/path_tests.h"
#include "support/platform.h"

namespace vantrel::run {

namespace {

constexpr int kExitOk = 0;
// Covers a file that cannot be read or written and one that init would have to overwrite; a
// refused setting value ends with 2, like a wrong command line.
constexpr int kExitFile = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "usage: vantrel-config show [--file F] [--json]\n"
    "       vantrel-config set NAME=VALUE ... [--file F]\n"
    "       vantrel-config init [--file F] [--force]\n"
    "       vantrel-config --help | --version\n"
    "F defaults to vantrel.cfg in the current directory. show lists every setting\n"
    "with the meaning of its value and the values set takes, set NAME=VALUE\n"
    "changes settings (a value that does not fit, or that the run gives no\n"
    "meaning, is refused with exit status 2 and the file stays as it was), init\n"
    "writes the defaults. See vantrel-config(1) and vantrel.cfg(5).\n";

struct Options {
  std::string command;
  std::string file = kConfigFileName;
  bool json = false;
  bool force = false;
  std::vector<std::string> settings;
};

// Parses the command line; an empty error means success.
std::string ParseArgs(const std::vector<std::string>& args, Options& o) {
  // The command must come first; the options after it may stand in any order, and of several
  // --file options the last counts. An option that belongs to another command falls through to the
  // "unexpected argument" error.
  if (args.empty()) return "no command given";
  o.command = args[0];
  if (o.command != "show" && o.command != "set" && o.command != "init")
    return "unknown command \"" + o.command + "\"";
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--file") {
      if (i + 1 >= args.size()) return "--file needs a file name";
      // Takes the next argument whatever it looks like, so a name that begins with dashes is
      // possible.
      o.file = args[++i];
    } else if (a.rfind("--file=", 0) == 0) {
      o.file = a.substr(7);
    } else if (a == "--json" && o.command == "show") {
      o.json = true;
    } else if (a == "--force" && o.command == "init") {
      o.force = true;
    } else if (o.command == "set" && a.rfind("--", 0) != 0) {
      o.settings.push_back(a);
    } else {
      return "unexpected argument \"" + a + "\" for " + o.command;
    }
  }
  // Catches "--file=" as well as an empty argument after --file.
  if (o.file.empty()) return "--file needs a file name";
  if (o.command == "set" && o.settings.empty()) return "set needs at least one NAME=VALUE";
  return "";
}

// The whole file; the result is a DOS code.
uint16_t ReadWholeFile(const std::string& name, std::string& bytes) {
  Platform& p = CurrentPlatform();
  FileHandle h = kNoHandle;
  if (uint16_t rc = p.OpenFile(name, 0x40, &h)) return rc;
  uint32_t size = 0;
  // The handle is closed even when a step fails, and the first failure is the one returned. The
  // text is cut to the bytes actually read, so its length can be relied on.
  uint16_t rc = p.FileSize(h, &size);
  if (rc == 0) {
    bytes.assign(size, '\0');
    uint32_t got = 0;
    rc = p.ReadAt(h, 0, bytes.data(), size, &got);
    if (rc == 0) bytes.resize(got);
  }
  uint16_t closeRc = p.CloseFile(h);
  return rc != 0 ? rc : closeRc;
}

// Writes the bytes into a new file beside `target`; its name comes back.
uint16_t WriteTempBeside(const std::string& target, const std::string& bytes, std::string& temp) {
  Platform& p = CurrentPlatform();
  std::random_device random;
  FileHandle h = kNoHandle;
  // Starts as "file exists" so that the loop is entered; only that result leads to another random
  // name, up to 20 times, and any other failure ends the search.
  uint16_t rc = kDosFileExists;
  for (int attempt = 0; attempt < 20 && rc == kDosFileExists; ++attempt) {
    // The suffix takes 13 characters and the closing zero, so 16 bytes are enough.
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
    temp = target + suffix;
    rc = p.CreateNewFile(temp, &h);
  }
  if (rc != 0) return rc;
  uint32_t written = 0;
  rc = p.WriteAt(h, 0, bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
  // A short write counts as a failure even though the call reported none; otherwise a cut-off file
  // could replace the good one.
  if (rc == 0 && written != bytes.size()) rc = kDosShortWrite;
  uint16_t closeRc = p.CloseFile(h);
  if (rc == 0) rc = closeRc;
  // Also runs when only the close failed, so the caller gets either a complete file or none.
  if (rc != 0) p.DeleteFile(temp);
  return rc;
}

// Replaces (or, with replace false, only creates) the file atomically.
uint16_t StoreFile(const std::string& target, const std::string& bytes, bool replace) {
  // The new content is complete under its temporary name before the target is touched. If the last
  // step fails, the temporary file is removed and the target keeps its content.
  std::string temp;
  if (uint16_t rc = WriteTempBeside(target, bytes, temp)) return rc;
  uint16_t rc = replace ? ReplaceFileAtomically(temp, target)
                        : CurrentPlatform().RenameFile(temp, target);
  if (rc != 0) CurrentPlatform().DeleteFile(temp);
  return rc;
}

// Reads the settings record of the file; false after reporting why not.
bool LoadRecord(const Options& o, std::ostream& err, std::string& bytes) {
  if (uint16_t rc = ReadWholeFile(o.file, bytes)) {
    err << "vantrel-config: cannot read " << o.file << ": " << DosErrorText(rc) << "\n";
    if (rc == kDosFileNotFound) err << "  (vantrel-config init creates one with the defaults)\n";
    return false;
  }
  // A longer file is accepted. The bytes after the record stay in `bytes`, and Set writes them
  // back unchanged.
  if (bytes.size() < kStatsConfigSize) {
    err << "vantrel-config: " << o.file << " is " << bytes.size()
        << " bytes long; a settings file holds one record of " << kStatsConfigSize
        << " bytes\n";
    return false;
  }
  return true;
}

// When the settings change the area path or the format, the path must be
// one the format holds: the run never cuts it. Why not, or empty.
std::string AreaPathMisfit(const std::vector<CheckedSetting>& settings, const uint8_t* record) {
  // A path that is already too long does not block changes to other settings, because the test
  // runs only when the path or the type was set. The record must hold the new settings already, so
  // that a path and a type given together are judged as a pair.
  bool touched = false;
  for (const CheckedSetting& s : settings) {
    const std::string name = s.field->name;
    touched = touched || name == "areaPath" || name == "messageBaseType";
  }
  if (!touched) return "";
  const StatsConfig c = DecodeStatsConfig(record);
  const char letter = AreaTypeLetter(c.messageBaseType);
  const size_t limit = AreaPathLimit(letter);
  // A type without a letter has no limit to compare with, so it passes here.
  if (letter == '\0' || c.areaPath.size() <= limit) return "";
  return "areaPath is " + std::to_string(c.areaPath.size()) + " characters; a " +
         MessageBaseTypeName(c.messageBaseType) + " area path holds at most " +
         std::to_string(limit) + " (messageBaseType " + std::to_string(c.messageBaseType) + ")";
}

// "NAME               TEXT" with the text folded at the commas so that no
// line is longer than 79 characters; later lines are indented under it.
std::string ValuesLines(const std::string& name, const std::string& text) {
  // With "1 = A, 2 = B" the first item is "1 = A,", which ends at column 25. The second needs a
  // blank and 5 more, 31 in all, and stays on the line.
  constexpr size_t kIndent = 19;
  constexpr size_t kWidth = 79;
  std::string out = name;
  out.resize(kIndent, ' ');
  size_t column = kIndent;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(", ", start);
    end = end == std::string::npos ? text.size() : end + 1;  // keeps the comma
    const std::string item = text.substr(start, end - start);
    // The first item of a line is placed even if it is too wide, which avoids an empty line before
    // it.
    if (column > kIndent && column + 1 + item.size() > kWidth) {
      out += "\n" + std::string(kIndent, ' ');
      column = kIndent;
    } else if (column > kIndent) {
      out += ' ';
      ++column;
    }
    out += item;
    column += item.size();
    start = end < text.size() ? end + 1 : end;
  }
  return out + "\n";
}

const uint8_t* Record(const std::string& bytes) {
  // The pointer is good only while the string is neither changed in length nor destroyed.
  return reinterpret_cast<const uint8_t*>(bytes.data());
}

int Show(const Options& o, std::ostream& out, std::ostream& err) {
  std::string bytes;
  if (!LoadRecord(o, err, bytes)) return kExitFile;
  const uint8_t* record = Record(bytes);
  if (o.json) {
    StatsConfig c = DecodeStatsConfig(record);
    nlohmann::ordered_json j;
    // The ordered JSON type keeps the settings in the order of the field table.
    for (const ConfigField& f : kConfigFields) {
      const uint8_t* p = record + f.offset;
      switch (f.kind) {
        case FieldKind::kByte: j[f.name] = GetU8(p); break;
        case FieldKind::kText: j[f.name] = Cp437ToUtf8(GetShortString(p, f.capacity)); break;
        // An address comes from the decoded settings and not from the field's offset, so a second
        // address field would need a case of its own.
        case FieldKind::kAddress: j[f.name] = FormatAddressFull(c.nodeAddress); break;
      }
    }
    // The values the enumerated settings take, each with its name.
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    for (const ConfigField& f : kConfigFields) {
      const std::vector<NamedValue> meaningful = MeaningfulValues(f);
      // Only settings with a fixed set of values appear under "values"; the others are free text
      // or numbers.
      if (meaningful.empty()) continue;
      nlohmann::ordered_json named = nlohmann::ordered_json::object();
      for (const NamedValue& v : meaningful) named[std::to_string(v.value)] = v.name;
      values[f.name] = named;
    }
    j["values"] = values;
    // JSON has to be UTF-8; with this handler an invalid byte is replaced in the output instead of
    // raising an exception.
    out << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return kExitOk;
  }
  for (const ConfigField& f : kConfigFields) {
    std::string name = f.name;
    name.resize(18, ' ');
    out << name << " = " << ShowFieldValue(f, record) << "\n";
  }
  out << "\nValues that set takes:\n";
  for (const ConfigField& f : kConfigFields) {
    const std::vector<NamedValue> meaningful = MeaningfulValues(f);
    if (!meaningful.empty()) out << ValuesLines(f.name, MeaningfulValuesText(meaningful));
  }
  return kExitOk;
}

int Set(const Options& o, std::ostream& err) {
  std::vector<CheckedSetting> settings;
  bool refused = false;
  // All settings are checked before the file is read, so one run reports every bad value and a
  // single bad one stops the whole change.
  for (const std::string& s : o.settings) {
    CheckedSetting checked = CheckSetting(s);
    if (!checked.error.empty()) {
      err << "vantrel-config: " << checked.error << "\n";
      refused = true;
    }
    settings.push_back(std::move(checked));
  }
  if (refused) {
    err << "vantrel-config: nothing was changed\n";
    return kExitUsage;
  }
  std::string bytes;
  if (!LoadRecord(o, err, bytes)) return kExitFile;
  auto* record = reinterpret_cast<uint8_t*>(bytes.data());
  for (const CheckedSetting& s : settings) ApplySetting(s, record);
  // The settings are applied only to the copy in memory at this point, so returning here leaves
  // the file alone.
  if (const std::string misfit = AreaPathMisfit(settings, record); !misfit.empty()) {
    err << "vantrel-config: " << misfit << "\n";
    err << "vantrel-config: nothing was changed\n";
    return kExitUsage;
  }
  if (uint16_t rc = StoreFile(o.file, bytes, true)) {
    err << "vantrel-config: cannot write " << o.file << ": " << DosErrorText(rc)
        << "; it is unchanged\n";
    return kExitFile;
  }
  return kExitOk;
}

int Init(const Options& o, std::ostream& err) {
  std::array<uint8_t, kStatsConfigSize> record{};
  EncodeStatsConfig(DefaultStatsConfig(), record.data());
  std::string bytes(reinterpret_cast<const char*>(record.data()), record.size());
  const bool exists = PathExists(o.file);
  if (exists && !o.force) {
    err << "vantrel-config: " << o.file << " exists; init --force overwrites it\n";
    return kExitFile;
  }
  // Replacing is allowed only if the file was seen before. With --force and no file, the plain
  // rename is used too, so a file that appears in between is not overwritten.
  uint16_t rc = StoreFile(o.file, bytes, exists);
  // Access denied can have other causes, so the file is looked for again before it is reported as
  // having appeared.
  if (rc == kDosAccessDenied && !exists && PathExists(o.file)) {
    err << "vantrel-config: " << o.file << " appeared meanwhile; init --force overwrites it\n";
    return kExitFile;
  }
  if (rc != 0) {
    err << "vantrel-config: cannot write " << o.file << ": " << DosErrorText(rc) << "\n";
    return kExitFile;
  }
  return kExitOk;
}

}  // namespace

int RunConfigTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Help and version are recognised only as the sole argument; "show --help" is a usage error with
  // status 2.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    out << kUsage;
    return kExitOk;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << VersionLine("vantrel-config");
    return kExitOk;
  }
  Options o;
  std::string error = ParseArgs(args, o);
  if (!error.empty()) {
    err << "vantrel-config: " << error << "\n" << kUsage;
    return kExitUsage;
  }
  if (o.command == "show") return Show(o, out, err);
  if (o.command == "set") return Set(o, err);
  // ParseArgs lets only three commands through, so what remains is init.
  return Init(o, err);
}

}  // namespace vantrel::run
