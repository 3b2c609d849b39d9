/*
 * Checks the wire format from both sides: what Encode writes, Decode must read back as an equal
 * message, and bytes that break the rules must give no message. Decode answers with a Decoded
 * holding an optional message and an error text, and the tests read one or the other. Bad input
 * comes either as hand-written bytes, for shapes Encode would not produce, or as well-formed
 * messages whose values are out of range. The tests share no state and can run in any order.
 */
#include "net/protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qf::net::Bytes;
using qf::net::Decode;
using qf::net::Encode;
using qf::net::Message;

TEST(Protocol, EveryMessageComesBackAsSent) {
  // 2^64 and -0 are awkward for a float packer.
  const qf::net::CopyRecord copy{
      300001, "Card", 3, {1.5f, 18446744073709551616.0f, -0.0f}, {0, 0, 0.7071068f, 0.7071068f}};
  // Where a kind has optional or variable parts it appears more than once, empty and filled: a
  // Call with no arguments and one with both 32-bit limits and an empty string, a State with and
  // without bytes. A new kind is covered only once it is added here.
  const Message messages[] = {
      qf::net::Hello{qf::net::kProtocolVersion, "quickfive", "1", "Ann é"},
      qf::net::JoinRandom{},
      qf::net::JoinRandom{"7.0f3a", 2},
      qf::net::CreateRoom{2, true, false, true, true},
      qf::net::JoinNamed{"AC3DE"},
      qf::net::Welcome{},
      qf::net::Refused{"too many messages"},
      qf::net::Joined{true, 2, 1, {{1, "Ann"}, {2, ""}}, "AC3DE"},
      qf::net::Joined{false, 2, 1, {{1, "Ann"}, {2, "Bob"}}, "", "9f86d081884c7d65", true},
      qf::net::JoinFailed{qf::room_error::kNoRoomFound, "no room"},
      qf::net::CreateFailed{qf::room_error::kRoomLimitReached, "full"},
      qf::net::PeerEntered{{7, "Bob"}},
      qf::net::PeerLeft{{7, "Bob"}},
      qf::net::HostChanged{{21473, "Cid"}},
      qf::net::CopyRemoved{-5},
      qf::net::Copy{copy},
      qf::net::Call{7, "Play", qf::RpcTarget::Host, {INT32_MIN, INT32_MAX, std::string(), "x"}, 2, 1},
      qf::net::Call{7, "Go", qf::RpcTarget::All, {}, 1, 1},
      qf::net::Call{1, "ClaimAnswer", qf::RpcTarget::Server, {3, 2}, 2, 1},
      qf::net::State{7, {0, 255, 3}, 1},
      qf::net::State{7, {}, 1},
      qf::net::Move{"10.0.0.2:7778", "7.0f3a"},
      qf::net::Resume{"9f86d081884c7d65"},
      qf::net::PeerAway{{2, "Bob"}},
      qf::net::PeerBack{{2, "Bob"}},
      qf::net::StillWaiting{},
  };
  for (const Message& m : messages) {
    SCOPED_TRACE(qf::net::KindName(m));
    const qf::net::Decoded d = Decode(Encode(m));
    // Must come before the dereference below: ASSERT leaves the test when the optional is empty,
    // so the messages after a failing one are not tried.
    ASSERT_TRUE(d.message) << d.error;
    EXPECT_EQ(*d.message, m);
  }
}

TEST(Protocol, BytesThatAreNotOneMessageAreRefusedWithAReason) {
  // Valid as it stands, so the two damaged copies can be refused only for their damage.
  Bytes call = Encode(qf::net::Call{7, "Play", qf::RpcTarget::All, {1}, 1, 1});
  Bytes trailing = call;
  // 0xc0 is nil, a whole msgpack value: a decoder that stops after the first object would miss it.
  trailing.push_back(0xc0);
  Bytes cut(call.begin(), call.end() - 1);
  // Hand-made msgpack: fixarray header, then fields.
  struct Case {
    const char* what;
    // The low half of a leading 0x9n counts the items, kind included: 0x92, 0x0b is kind 11 with
    // one field. After 0xcf come eight big-endian bytes, here 2^32, one more than 32 bits can
    // hold.
    Bytes bytes;
  } cases[] = {
      {"nothing", {}},
      {"not an array", {0x05}},
      {"an empty array", {0x90}},
      {"an unknown kind", {0x91, 0x7f}},
      {"a negative kind", {0x91, 0xff}},
      {"a kind that is text", {0x91, 0xa1, 'x'}},
      {"a field too few (join failed)", {0x92, 0x06, 0x01}},
      {"a field too many (join random)", {0x92, 0x01, 0x01}},
      {"a text where a number goes", {0x92, 0x0b, 0xa1, 'x'}},
      {"an integer beyond 32 bits", {0x92, 0x0b, 0xcf, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"a call target beyond the server", {0x97, 0x0d, 0x07, 0xa1, 'P', 0x03, 0x90, 0x01, 0x01}},
      {"a float argument", {0x97, 0x0d, 0x07, 0xa1, 'P', 0x00, 0x91, 0xca, 0, 0, 0, 0, 0x01, 0x01}},
      {"a coordinate that is a float, not its bits",
       {0x92, 0x0c, 0x9a, 0x01, 0xa1, 'C', 0x01, 0xca, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a map", {0x81, 0x01, 0x01}},
      {"a string claiming 4 GB", {0x92, 0x04, 0xdb, 0xff, 0xff, 0xff, 0xff}},
      {"an array claiming 4 G items", {0xdd, 0xff, 0xff, 0xff, 0xff}},
      {"a deep nest", Bytes(40, 0x91)},
      {"a cut message", cut},
      {"bytes after the message", trailing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const qf::net::Decoded d = Decode(c.bytes);
    EXPECT_FALSE(d.message);
    // Only that a reason is given is checked, so its wording may change.
    EXPECT_FALSE(d.error.empty());
  }
}

// A client multiplies its own number into the ids of its copies: a number a
// server sends must leave that product inside a NetId.
TEST(Protocol, PeerNumbersOutsideTheirRangeAreRefused) {
  // One number per message is out of range, above the maximum or below 1. Encode writes them
  // unchecked; the refusal must come from Decode.
  const Message messages[] = {
      qf::net::Joined{true, qf::kMaxPeerNumber + 1, 1, {{1, "Ann"}}},
      qf::net::Joined{true, 1, 0, {{1, "Ann"}}},
      qf::net::Joined{true, 1, 1, {{-3, "Ann"}}},
      qf::net::HostChanged{{qf::kMaxPeerNumber + 1, "Cid"}},
      qf::net::Call{7, "Go", qf::RpcTarget::All, {}, -1, 1},
  };
  for (const Message& m : messages) {
    SCOPED_TRACE(qf::net::KindName(m));
    const qf::net::Decoded d = Decode(Encode(m));
    EXPECT_FALSE(d.message);
    EXPECT_FALSE(d.error.empty());
  }
}

TEST(Protocol, NonFiniteCoordinatesAreRefused) {
  // NaN compares false with everything, so a plain range check can let it through though it stops
  // infinity.
  for (float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    qf::net::CopyRecord copy{100001, "Card", 1, {0, bad, 0}, {}};
    EXPECT_FALSE(Decode(Encode(qf::net::Copy{copy})).message) << bad;
  }
}

}  // namespace
