// FidoNet address texts: zone:net/node.point and the forms without the point.
#include "msgbase/net_address.h"

#include <cstddef>

#include "support/text_util.h"

namespace vantrel {

namespace {

// The decimal digits of v after the text.
void AppendNumber(std::string& text, uint16_t v) {
  char digits[5];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v = static_cast<uint16_t>(v / 10);
  } while (v != 0);
  while (n > 0) text.push_back(digits[--n]);
}

// zone:net/node, built in one string (every save of a message names its
// addresses).
std::string ZoneNetNode(const NetAddress& addr) {
  std::string text;
  text.reserve(15);
  AppendNumber(text, addr.zone);
  text.push_back(':');
  AppendNumber(text, addr.net);
  text.push_back('/');
  AppendNumber(text, addr.node);
  return text;
}

// A decimal integer with an optional sign and nothing else around the
// digits, within 32 signed bits; its low 16 bits are the field's value.
// Anything else gives 0 and false.
bool ConvertField(const std::string& text, uint16_t& value) {
  value = 0;
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size()) return false;
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) return false;
  }
  const int64_t number = negative ? -magnitude : magnitude;
  value = static_cast<uint16_t>(static_cast<uint64_t>(number) & 0xFFFF);
  return true;
}

}  // namespace

std::string FormatAddress(const NetAddress& addr) {
  if (addr.point == 0) return ZoneNetNode(addr);
  return ZoneNetNode(addr) + "." + LongToStr(addr.point);
}

std::string FormatAddressFull(const NetAddress& addr) {
  return ZoneNetNode(addr) + "." + LongToStr(addr.point);
}

std::string FormatAddressShort(const NetAddress& addr) { return ZoneNetNode(addr); }

bool ParseAddress(const std::string& text, const NetAddress& def, NetAddress& addr) {
  std::string s = TrimChar(UpperCase(text), ' ');
  bool ok = true;

  // A domain name written after the address is dropped.
  const std::size_t at = s.find('@');
  if (at != std::string::npos) s.erase(at);

  std::size_t p = s.find(':');
  if (p != std::string::npos) {
    ok = ConvertField(TrimChar(s.substr(0, p), ' '), addr.zone) && ok;
    s.erase(0, p + 1);
  } else {
    addr.zone = def.zone;
  }

  p = s.find('/');
  if (p != std::string::npos) {
    ok = ConvertField(TrimChar(s.substr(0, p), ' '), addr.net) && ok;
    s.erase(0, p + 1);
  } else {
    addr.net = def.net;
  }

  // The point never comes from the default, and a bad point is no failure.
  p = s.find('.');
  if (p != std::string::npos) {
    ConvertField(TrimChar(s.substr(p + 1), ' '), addr.point);
    s.erase(p);
  } else {
    addr.point = 0;
  }

  s = TrimChar(s, ' ');
  if (s.empty()) {
    addr.node = def.node;
  } else {
    ok = ConvertField(s, addr.node) && ok;
  }
  return ok;
}

}  // namespace vantrel
