// A FidoNet address as records store it: zone, net, node and point, four
// 16-bit words, for the records' field tables (support/record_fields.h).
#pragma once

#include <tuple>

#include "msgbase/net_address.h"
#include "support/record_fields.h"

namespace vantrel {

constexpr auto RecordFields(RecordTag<NetAddress>) {
  return std::tuple{
      &NetAddress::zone,
      &NetAddress::net,
      &NetAddress::node,
      &NetAddress::point,
  };
}
static_assert(RecordSize<NetAddress>() == 8);

}  // namespace vantrel
