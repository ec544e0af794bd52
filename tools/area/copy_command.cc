#include "area/copy_command.h"

#include <map>
#include <ostream>
#include <utility>
#include <vector>

namespace vantrel::area_tool {

namespace {

bool StartsWithWord(const std::string& line, const char* word) {
  const std::string w(word);
  return line.compare(0, w.size(), w) == 0 &&
         (line.size() == w.size() || line[w.size()] == ' ' || line[w.size()] == ':');
}

bool IsAddressLine(const std::string& line) {
  return StartsWithWord(line, "INTL") || StartsWithWord(line, "FMPT") ||
         StartsWithWord(line, "TOPT");
}

// A FLAGS line without its DIR word; "" when nothing else is left.
std::string WithoutDir(const std::string& line) {
  std::vector<std::string> words;
  size_t at = line.find_first_of(" :");
  while (at != std::string::npos && at < line.size()) {
    const size_t start = line.find_first_not_of(" :", at);
    if (start == std::string::npos) break;
    const size_t end = line.find(' ', start);
    std::string word = line.substr(start, end == std::string::npos ? end : end - start);
    if (word != "DIR") words.push_back(std::move(word));
    at = end;
  }
  if (words.empty()) return "";
  std::string out = "FLAGS";
  for (const std::string& word : words) out += " " + word;
  return out;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : "; ") + part;
  return out;
}

}  // namespace

Message ForTarget(Message msg, char targetLetter) {
  msg.number = 0;
  // Areas do not give the kind back: a message addressed to a node, or
  // one with the address lines of netmail, is netmail.
  bool netmail = msg.dest != NetAddress{};
  for (const std::string& line : msg.controlLines) netmail = netmail || IsAddressLine(line);
  if (netmail) msg.kind = MailKind::kNet;
  const bool fido = targetLetter == 'F' || targetLetter == 'f';
  const bool jam = targetLetter == 'J' || targetLetter == 'j';
  std::vector<std::string> kept;
  for (const std::string& line : msg.controlLines) {
    // *.MSG writes the address lines of a netmail from its header; JAM
    // stores the addresses as fields and drops these lines.
    if (IsAddressLine(line) && (jam || (fido && netmail))) continue;
    if (fido && msg.flags.Has(Flag::kDirect) && StartsWithWord(line, "FLAGS")) {
      // *.MSG writes "FLAGS DIR" for the direct flag itself.
      if (std::string rest = WithoutDir(line); !rest.empty()) kept.push_back(std::move(rest));
      continue;
    }
    kept.push_back(line);
  }
  msg.controlLines = std::move(kept);
  return msg;
}

bool CopyMessages(Area& source, Area& target, std::ostream& out, std::ostream& err,
                  const std::function<std::string(const Status&)>& cause) {
  // Only the messages there at the start: a copy into the area itself (or
  // one that a tosser fills meanwhile) ends all the same.
  const int32_t total = source.Count();
  const int32_t last = source.HighestNumber();
  const char letter = target.Spec().empty() ? '\0' : target.Spec()[0];
  std::map<int32_t, int32_t> numbers;  // source number -> target number
  int32_t copied = 0;
  auto stop = [&](int32_t at, const std::string& why) {
    err << "vantrel-area: copied " << copied << " of " << total << "; stopped at message " << at
        << ": " << why << "\n";
    return false;
  };
  for (const Message& read : source.Messages()) {
    if (read.number > last) break;
    Message wanted = ForTarget(read, letter);
    std::vector<std::string> notes;
    // Reply links name messages by number: the answered message has its
    // number in the target; the links to later answers are left to readers
    // that link replies again (the answers' own links are copied).
    if (wanted.replyTo != 0) {
      auto it = numbers.find(wanted.replyTo);
      wanted.replyTo = it == numbers.end() ? 0 : it->second;
      if (it == numbers.end()) notes.push_back("reply-to link dropped (message not copied)");
    }
    wanted.firstReply = 0;
    wanted.nextReply = 0;
    if (!wanted.written) notes.push_back("no readable date: stamped with the time of the copy");
    const StatusOr<int32_t> number = target.Save(wanted);
    if (!number.Ok()) return stop(read.number, cause(number.GetStatus()));
    const StatusOr<Message> stored = target.Read(*number);
    if (!stored.Ok()) return stop(read.number, cause(stored.GetStatus()));
    ++copied;
    numbers[read.number] = *number;
    // A message without an address has none to lose; *.MSG reads it with
    // the zone it takes by default.
    Message seen = *stored;
    if (wanted.orig == NetAddress{}) seen.orig = NetAddress{};
    if (wanted.dest == NetAddress{}) seen.dest = NetAddress{};
    for (std::string& loss : MessageLosses(wanted, seen)) notes.push_back(std::move(loss));
    if (!notes.empty()) {
      out << "message " << read.number << " (now " << *number << "): " << Joined(notes) << "\n";
    }
  }
  if (copied < total) {
    // Another program deleted messages while the copy ran.
    err << "vantrel-area: copied " << copied << " of " << total << "; the other "
        << total - copied << " left the source area during the copy\n";
    return false;
  }
  out << "copied " << copied << " of " << total << (total == 1 ? " message\n" : " messages\n");
  return true;
}

}  // namespace vantrel::area_tool
