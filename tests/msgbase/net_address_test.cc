/*
 * Checks how addresses of zone, net, node and point are written as text and read back. The
 * formatting tests fix three forms that differ only in how they treat the point. The parsing tests
 * fix which parts come from the default address, which become 0 and when the result is false, then
 * feed the formatted texts back through ParseAddress.
 */
#include "msgbase/net_address.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

// The plain form leaves out a point of 0, the full form writes it, and the short form drops even
// point 5.
TEST(AddressText, ThreeFormsOfOneAddress) {
  struct Case {
    NetAddress addr;
    std::string plain, full, brief;
  };
  const Case cases[] = {
      {{2, 250, 12, 0}, "2:250/12", "2:250/12.0", "2:250/12"},
      {{2, 250, 12, 5}, "2:250/12.5", "2:250/12.5", "2:250/12"},
      {{0, 0, 0, 0}, "0:0/0", "0:0/0.0", "0:0/0"},
      {{65535, 65535, 65535, 65535}, "65535:65535/65535.65535", "65535:65535/65535.65535",
       "65535:65535/65535"},
      {{1, 2, 3, 4}, "1:2/3.4", "1:2/3.4", "1:2/3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatAddress(c.addr), c.plain);
    EXPECT_EQ(FormatAddressFull(c.addr), c.full);
    EXPECT_EQ(FormatAddressShort(c.addr), c.brief);
  }
}

TEST(AddressText, ZeroAddressMeansNoAddress) {
  // The inner parentheses keep the macro from splitting the braces at their commas.
  EXPECT_TRUE((NetAddress{0, 0, 0, 0}).IsZero());
  EXPECT_FALSE((NetAddress{0, 0, 0, 1}).IsZero());
  EXPECT_FALSE((NetAddress{1, 0, 0, 0}).IsZero());
}

// Zone, net and node can come from the default, but a missing point is 0, not the default's 9. A
// bad number becomes 0 and the parts after it are still read. Numbers keep their low 16 bits:
// 70000 - 65536 = 4464.
TEST(AddressParsing, FillsEveryFieldFromTextOrDefault) {
  const NetAddress def{9, 9, 9, 9};
  struct Case {
    std::string text;
    NetAddress want;
    bool ok;
  };
  const Case cases[] = {
      {"1:2/3", {1, 2, 3, 0}, true},
      {"1:2/3.4", {1, 2, 3, 4}, true},
      {"5", {9, 9, 5, 0}, true},
      {"/7", {9, 0, 7, 0}, false},
      {"1:2/3.4@fidonet", {1, 2, 3, 4}, true},
      {"1:2/3.4@fidonet.org", {1, 2, 3, 4}, true},
      {"   1:2/3.4  ", {1, 2, 3, 4}, true},
      {"1:2/3.x", {1, 2, 3, 0}, true},  // a bad point is only point 0
      {"1:x/3", {1, 0, 3, 0}, false},
      {"", {9, 9, 9, 0}, true},
      {"   ", {9, 9, 9, 0}, true},
      {"250/12", {9, 250, 12, 0}, true},
      {"3:12", {3, 9, 12, 0}, true},
      {".4", {9, 9, 9, 4}, true},
      {"1:2/", {1, 2, 9, 0}, true},  // no node text: the node from default
      {"1: 2 / 3 . 4", {1, 2, 3, 4}, true},  // blanks around each number
      {":2/3", {0, 2, 3, 0}, false},  // an empty zone is not a number
      {"x:2/3", {0, 2, 3, 0}, false},
      {"1:2/y", {1, 2, 0, 0}, false},
      {"1:2/3y.4", {1, 2, 0, 4}, false},
      {"-1:2/3", {65535, 2, 3, 0}, true},   // low 16 bits of a signed number
      {"+1:2/3", {1, 2, 3, 0}, true},
      {"65536:2/3", {0, 2, 3, 0}, true},    // only the low 16 bits are kept
      {"70000:2/3", {4464, 2, 3, 0}, true},
      {"99999999999:2/3", {0, 2, 3, 0}, false},  // beyond any 32-bit number
      {"$10:2/3", {0, 2, 3, 0}, false},     // decimal only
      {"1:2/3.4.5", {1, 2, 3, 0}, true},   // point text "4.5" is no number
      {"@domain", {9, 9, 9, 0}, true},
      {"2:250/12@FidoNet@x", {2, 250, 12, 0}, true},
  };
  for (const Case& c : cases) {
    // A field left unwritten would keep its 7 and show up against the expected values, except for
    // the node of "/7".
    NetAddress addr{7, 7, 7, 7};
    EXPECT_EQ(ParseAddress(c.text, def, addr), c.ok) << "[" << c.text << "]";
    // The fields are compared after a false result too, since a failed parse still fills them in.
    EXPECT_EQ(addr, c.want) << "[" << c.text << "] gave " << FormatAddressFull(addr);
  }
}

TEST(AddressParsing, ReadsBackEveryFormattedForm) {
  const NetAddress def{1, 1, 1, 1};
  const NetAddress addrs[] = {{2, 250, 12, 0}, {2, 250, 12, 5}, {65535, 0, 65535, 1}};
  for (const NetAddress& a : addrs) {
    NetAddress got;
    EXPECT_TRUE(ParseAddress(FormatAddressFull(a), def, got));
    EXPECT_EQ(got, a);
    EXPECT_TRUE(ParseAddress(FormatAddress(a), def, got));
    EXPECT_EQ(got, a);
    EXPECT_TRUE(ParseAddress(FormatAddressShort(a), def, got));
    // The short form carries no point, so 5 comes back as 0, and not as the default's 1.
    EXPECT_EQ(got, (NetAddress{a.zone, a.net, a.node, 0}));
  }
}

}  // namespace
}  // namespace vantrel
