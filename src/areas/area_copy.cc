#include "areas/area_copy.h"

#include <algorithm>

#include "areas/area_formats.h"

namespace vantrel {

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

// Net 0 node 0 is where a format without an address leaves it.
bool AddressedToNode(const NetAddress& dest) { return dest.net != 0 || dest.node != 0; }

const char* KindName(MailKind kind) {
  switch (kind) {
    case MailKind::kLocal: return "local mail";
    case MailKind::kEcho: return "echomail";
    case MailKind::kNet: return "netmail";
  }
  return "mail";
}

}  // namespace

void CopyNumbers::Add(int32_t from, int32_t to) {
  if (!numbers_.empty() && numbers_.back().first >= from) sorted_ = false;
  numbers_.emplace_back(from, to);
}

std::optional<int32_t> CopyNumbers::Find(int32_t from) const {
  if (sorted_) {
    auto it = std::lower_bound(numbers_.begin(), numbers_.end(), from,
                               [](const auto& entry, int32_t n) { return entry.first < n; });
    if (it != numbers_.end() && it->first == from) return it->second;
    return std::nullopt;
  }
  for (const auto& [source, target] : numbers_) {
    if (source == from) return target;
  }
  return std::nullopt;
}

Message ForTarget(Message msg, char targetLetter, const CopyOptions& options) {
  msg.number = 0;
  if (!msg.kind) {
    bool netmail = AddressedToNode(msg.dest);
    for (const std::string& line : msg.controlLines) netmail = netmail || IsAddressLine(line);
    if (options.kind) {
      msg.kind = options.kind;
    } else if (netmail) {
      msg.kind = MailKind::kNet;
    }
  }
  const AreaFormat* format = FindAreaFormat(targetLetter);
  if (format == nullptr) return msg;
  const bool netmail = msg.kind == MailKind::kNet;
  std::vector<std::string> kept;
  for (const std::string& line : msg.controlLines) {
    if (IsAddressLine(line) && (format->addressLines == AddressLines::kHeaderFields ||
                                (format->addressLines == AddressLines::kWrittenForNetmail &&
                                 netmail))) {
      continue;
    }
    if (format->writesDirectFlagsLine && msg.flags.Has(Flag::kDirect) &&
        StartsWithWord(line, "FLAGS")) {
      if (std::string rest = WithoutDir(line); !rest.empty()) kept.push_back(std::move(rest));
      continue;
    }
    kept.push_back(line);
  }
  msg.controlLines = std::move(kept);
  return msg;
}

StatusOr<CopiedMessage> CopyMessage(const Message& msg, Area& target, CopyNumbers& numbers,
                                    const CopyOptions& options) {
  if (!target.IsOpen()) return Status::InvalidArgument("area " + target.Spec() + " is not open");
  Message wanted = ForTarget(msg, target.Spec()[0], options);
  CopiedMessage copied;
  if (wanted.replyTo != 0) {
    const std::optional<int32_t> answered = numbers.Find(wanted.replyTo);
    wanted.replyTo = answered.value_or(0);
    if (!answered) copied.losses.push_back("reply-to link dropped (message not copied)");
  }
  wanted.firstReply = 0;
  wanted.nextReply = 0;
  if (!wanted.written) {
    copied.losses.push_back("no readable date: stamped with the time of the copy");
  }
  const StatusOr<int32_t> number = target.Save(wanted);
  if (!number.Ok()) return number.GetStatus();
  StatusOr<Message> stored = target.Read(*number);
  if (!stored.Ok()) return stored.GetStatus();
  copied.number = *number;
  numbers.Add(msg.number, *number);
  // A message without an address has none to lose; *.MSG reads it with
  // the zone it takes by default.
  Message seen = std::move(stored).Value();
  if (wanted.orig == NetAddress{}) seen.orig = NetAddress{};
  if (wanted.dest == NetAddress{}) seen.dest = NetAddress{};
  // Local mail is what a message of no kind is.
  const MailKind kind = wanted.kind.value_or(MailKind::kLocal);
  if (kind != seen.kind.value_or(MailKind::kLocal)) {
    copied.losses.push_back(std::string("kind ") + KindName(kind) +
                            (seen.kind ? std::string(" kept as ") + KindName(*seen.kind)
                                       : std::string(" not kept")));
  }
  for (std::string& loss : MessageLosses(wanted, seen)) copied.losses.push_back(std::move(loss));
  return copied;
}

}  // namespace vantrel
