// A FidoNet address (zone:net/node.point) and its text forms.
#pragma once

#include <cstdint>
#include <string>

#include "export.h"

namespace vantrel {

struct NetAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
  bool operator==(const NetAddress&) const = default;
  bool IsZero() const { return zone == 0 && net == 0 && node == 0 && point == 0; }
};

// zone:net/node, with ".point" only when the point is not 0.
VANTREL_EXPORT std::string FormatAddress(const NetAddress& addr);
// zone:net/node.point, always with the point.
VANTREL_EXPORT std::string FormatAddressFull(const NetAddress& addr);
// zone:net/node, never the point.
VANTREL_EXPORT std::string FormatAddressShort(const NetAddress& addr);
// Reads any of the forms with parts left out (taken from def, the point 0);
// true when every zone, net and node text given was a number. addr is
// filled in every case.
VANTREL_EXPORT bool ParseAddress(const std::string& text, const NetAddress& def, NetAddress& addr);

}  // namespace vantrel
