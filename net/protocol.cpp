/*
 * Turns a Message into MessagePack bytes and back. Encode writes one array through PackMessage and
 * PackFields; Decode unpacks the bytes under kLimits, checks the kind and picks from a table the
 * DecodeKind instance that rebuilds that alternative through a Fields reader. The two directions
 * are written out separately and must mirror each other in field order, count and wire type. A bad
 * field ends the decoding by an exception, which Decode turns into the text of Decoded::error.
 */
#include "net/protocol.h"

#ifndef MSGPACK_NO_BOOST
#define MSGPACK_NO_BOOST  // msgpack-cxx without Boost
#endif
#include <bit>
#include <cmath>
#include <limits>
#include <msgpack.hpp>
#include <stdexcept>
#include <type_traits>

namespace qf::net {

namespace {

// On the wire a message is one array: its kind (the index in Message, so the
// variant's order is part of the protocol), then its fields in order.
using Packer = msgpack::packer<msgpack::sbuffer>;

void Pack(Packer& p, const PeerInfo& peer) {
  p.pack_array(2);
  p.pack(peer.number);
  p.pack(peer.nickname);
}

void Pack(Packer& p, const CopyRecord& c) {
  // Ten is the id, template name and owner, then three floats of position and four of rotation.
  // CopyOf asks for exactly ten, so a new field changes both places.
  p.pack_array(10);
  p.pack(c.id);
  p.pack(c.templateName);
  p.pack(c.owner);
  // As their bits: the packer's float shortcut to integers misbehaves near 2^64.
  for (float f : c.position) p.pack(std::bit_cast<uint32_t>(f));
  for (float f : c.rotation) p.pack(std::bit_cast<uint32_t>(f));
}

// No tag says what an argument is: an int32_t goes out as a msgpack integer and a string as a
// msgpack string, and Args tells them apart by that type.
void Pack(Packer& p, const RpcArgs& args) {
  p.pack_array(static_cast<uint32_t>(args.size()));
  for (const RpcArg& a : args) std::visit([&](const auto& v) { p.pack(v); }, a);
}

void Pack(Packer& p, const Bytes& bytes) {
  // Writes only the header with the length; the body must follow with the same size. Bin accepts
  // no other type than this one.
  p.pack_bin(static_cast<uint32_t>(bytes.size()));
  p.pack_bin_body(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

template <class... Fields>
void PackFields(Packer& p, std::size_t kind, const Fields&... fields) {
  // The kind counts as an element: a Call with its six fields is an array of seven, and a Welcome
  // an array of one.
  p.pack_array(static_cast<uint32_t>(1 + sizeof...(fields)));
  p.pack(static_cast<uint32_t>(kind));
  if constexpr (sizeof...(fields) > 0) {
    // The comma fold below runs this from left to right, so the order of the arguments in
    // PackMessage is the order on the wire.
    auto one = [&](const auto& f) {
      using T = std::decay_t<decltype(f)>;
      // The branch is chosen while compiling, so p.pack is not compiled for a type that has its
      // own Pack here.
      if constexpr (std::is_same_v<T, PeerInfo> || std::is_same_v<T, CopyRecord> || std::is_same_v<T, RpcArgs> ||
                    std::is_same_v<T, Bytes>)
        Pack(p, f);
      else if constexpr (std::is_same_v<T, std::vector<PeerInfo>>) {
        p.pack_array(static_cast<uint32_t>(f.size()));
        for (const PeerInfo& peer : f) Pack(p, peer);
      } else
        p.pack(f);
    };
    (one(fields), ...);
  }
}

// The visitor sees only the alternative, not its index, so the kind comes in beside it. An
// alternative without a branch of its own falls to the last else and is sent as its kind alone; a
// new message with fields needs a branch here and a matching one in DecodeKind.
void PackMessage(Packer& p, std::size_t kind, const Message& m) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Hello>)
          PackFields(p, kind, v.protocolVersion, v.appId, v.appVersion, v.nickname);
        else if constexpr (std::is_same_v<T, CreateRoom>)
          PackFields(p, kind, v.maxPlayers, v.keepOnLeave, v.isVisible, v.isOpen, v.friendCode);
        else if constexpr (std::is_same_v<T, JoinNamed>)
          PackFields(p, kind, v.name);
        else if constexpr (std::is_same_v<T, Refused>)
          PackFields(p, kind, v.reason);
        else if constexpr (std::is_same_v<T, JoinRandom>)
          PackFields(p, kind, v.ticket, v.maxPlayers);
        else if constexpr (std::is_same_v<T, Resume>)
          PackFields(p, kind, v.token);
        else if constexpr (std::is_same_v<T, Move>)
          PackFields(p, kind, v.address, v.ticket);
        else if constexpr (std::is_same_v<T, Joined>)
          PackFields(p, kind, v.created, v.local, v.host, v.peers, v.name, v.resumeToken, v.resumed);
        else if constexpr (std::is_same_v<T, JoinFailed> || std::is_same_v<T, CreateFailed>)
          PackFields(p, kind, v.code, v.message);
        else if constexpr (std::is_same_v<T, PeerEntered> || std::is_same_v<T, PeerLeft> ||
                           std::is_same_v<T, HostChanged> || std::is_same_v<T, PeerAway> || std::is_same_v<T, PeerBack>)
          PackFields(p, kind, v.peer);
        else if constexpr (std::is_same_v<T, CopyRemoved>)
          PackFields(p, kind, v.id);
        else if constexpr (std::is_same_v<T, Copy>)
          PackFields(p, kind, v.copy);
        else if constexpr (std::is_same_v<T, Call>)
          PackFields(p, kind, v.object, v.method, static_cast<int32_t>(v.target), v.args, v.from, v.hostSeen);
        else if constexpr (std::is_same_v<T, State>)
          PackFields(p, kind, v.object, v.state, v.from);
        else
          PackFields(p, kind);  // no fields
      },
      m);
}

// A type apart from msgpack's own exceptions, so that Decode can report its text as it is.
struct Malformed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the fields of one msgpack array in order, checking each one's type.
class Fields {
 public:
  Fields(const msgpack::object& o, uint32_t expected, const char* what) {
    if (o.type != msgpack::type::ARRAY) throw Malformed(std::string(what) + " is not an array");
    // The count must match exactly: a surplus field is refused just as a missing one is.
    if (o.via.array.size != expected)
      throw Malformed(std::string(what) + " has " + std::to_string(o.via.array.size) + " fields, not " +
                      std::to_string(expected));
    // Borrowed from the unpacked object, which the handle in Decode owns; a Fields must not
    // outlive that handle.
    items_ = o.via.array.ptr;
    size_ = o.via.array.size;
  }

  // The readers below take their value through here, so the order in which they are called is the
  // order of the fields.
  const msgpack::object& Next() {
    if (at_ >= size_) throw Malformed("a field is missing");
    return items_[at_++];
  }

  // Both bounds are inclusive.
  int64_t Int(int64_t lo, int64_t hi) { return IntOf(Next(), lo, hi); }
  int32_t Int32() {
    return static_cast<int32_t>(Int(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  }
  // A peer's number: 1 and up, or 0 where a field may name no peer.
  int32_t PeerNumber(bool mayBeNone) { return static_cast<int32_t>(Int(mayBeNone ? 0 : 1, kMaxPeerNumber)); }
  bool Bool() {
    const msgpack::object& o = Next();
    // The integers 0 and 1 do not pass for a flag.
    if (o.type != msgpack::type::BOOLEAN) throw Malformed("a flag is not a boolean");
    return o.via.boolean;
  }
  std::string Text() { return TextOf(Next()); }
  float Float() {
    // Undoes the bit_cast of Pack: 1.0f arrives as the integer 1065353216. Any 32-bit pattern is
    // some float, infinities and NaN among them, hence the check that follows.
    const float f = std::bit_cast<float>(static_cast<uint32_t>(Int(0, std::numeric_limits<uint32_t>::max())));
    if (!std::isfinite(f)) throw Malformed("a coordinate is not finite");
    return f;
  }
  Bytes Bin() {
    const msgpack::object& o = Next();
    if (o.type != msgpack::type::BIN) throw Malformed("a state is not bytes");
    const auto* p = reinterpret_cast<const uint8_t*>(o.via.bin.ptr);
    // Copied out, because the unpacked object is gone once Decode returns.
    return Bytes(p, p + o.via.bin.size);
  }
  PeerInfo Peer() {
    Fields f(Next(), 2, "a peer");
    PeerInfo peer;
    // A peer that is described must have a number, from 1 to 21473 (2147483647 / 100000 - 1).
    peer.number = f.PeerNumber(false);
    peer.nickname = f.Text();
    return peer;
  }
  // The list may have any length that kLimits lets through, so only its entries get a Fields with
  // a fixed count. An empty list gives an empty vector.
  std::vector<PeerInfo> Peers() {
    const msgpack::object& o = Next();
    if (o.type != msgpack::type::ARRAY) throw Malformed("the peers are not a list");
    std::vector<PeerInfo> peers;
    for (uint32_t i = 0; i < o.via.array.size; ++i) {
      Fields f(o.via.array.ptr[i], 2, "a peer");
      // Braces evaluate their elements from left to right, so the number is read before the
      // nickname; the arguments of an ordinary call would not promise that.
      peers.push_back({f.PeerNumber(false), f.Text()});
    }
    return peers;
  }
  CopyRecord CopyOf() {
    Fields f(Next(), 10, "a copy");
    CopyRecord c;
    c.id = f.Int32();
    c.templateName = f.Text();
    // Zero is accepted here, so a copy may name no owner.
    c.owner = f.PeerNumber(true);
    for (float& x : c.position) x = f.Float();
    for (float& x : c.rotation) x = f.Float();
    return c;
  }
  RpcArgs Args() {
    const msgpack::object& o = Next();
    if (o.type != msgpack::type::ARRAY) throw Malformed("the arguments are not a list");
    RpcArgs args;
    for (uint32_t i = 0; i < o.via.array.size; ++i) {
      const msgpack::object& a = o.via.array.ptr[i];
      // A string becomes a text argument; anything else must be an integer that fits int32_t, or
      // the whole message is refused.
      if (a.type == msgpack::type::STR)
        args.emplace_back(TextOf(a));
      else
        args.emplace_back(
            static_cast<int32_t>(IntOf(a, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
    }
    return args;
  }

 private:
  static int64_t IntOf(const msgpack::object& o, int64_t lo, int64_t hi) {
    int64_t v = 0;
    // msgpack keeps integers from zero up as unsigned and only negative ones as signed, so each
    // has its own member to read.
    if (o.type == msgpack::type::POSITIVE_INTEGER) {
      // Must come before the cast: 18446744073709551615 would turn into -1 and then pass as a
      // valid int32_t.
      if (o.via.u64 > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        throw Malformed("an integer is out of range");
      v = static_cast<int64_t>(o.via.u64);
    } else if (o.type == msgpack::type::NEGATIVE_INTEGER) {
      v = o.via.i64;
    } else {
      // Floating-point numbers end here too, even one with a whole value.
      throw Malformed("a number is not an integer");
    }
    if (v < lo || v > hi) throw Malformed("an integer is out of range");
    return v;
  }
  static std::string TextOf(const msgpack::object& o) {
    if (o.type != msgpack::type::STR) throw Malformed("a text is not a string");
    // Taken by length, since msgpack strings have no terminator and may contain zero bytes.
    return std::string(o.via.str.ptr, o.via.str.size);
  }

  const msgpack::object* items_ = nullptr;
  uint32_t size_ = 0;
  uint32_t at_ = 0;
};

// Builds the alternative of Message at index I from the fields after the kind.
template <std::size_t I>
Message DecodeKind(const msgpack::object& o) {
  using T = std::variant_alternative_t<I, Message>;
  // `n` leaves out the kind: Hello asks for 4 and its array must hold 5. Decode has already
  // checked the kind, so it is only stepped over.
  auto fields = [&](uint32_t n) {
    Fields f(o, n + 1, "the message");
    f.Next();  // the kind
    return f;
  };
  T v{};
  if constexpr (std::is_same_v<T, Hello>) {
    Fields f = fields(4);
    v.protocolVersion = f.Int32();
    v.appId = f.Text();
    v.appVersion = f.Text();
    v.nickname = f.Text();
  } else if constexpr (std::is_same_v<T, CreateRoom>) {
    Fields f = fields(5);
    v.maxPlayers = f.Int32();
    v.keepOnLeave = f.Bool();
    v.isVisible = f.Bool();
    v.isOpen = f.Bool();
    v.friendCode = f.Bool();
  } else if constexpr (std::is_same_v<T, JoinNamed>) {
    v.name = fields(1).Text();
  } else if constexpr (std::is_same_v<T, Refused>) {
    v.reason = fields(1).Text();
  } else if constexpr (std::is_same_v<T, JoinRandom>) {
    Fields f = fields(2);
    v.ticket = f.Text();
    v.maxPlayers = f.Int32();
  } else if constexpr (std::is_same_v<T, Resume>) {
    v.token = fields(1).Text();
  } else if constexpr (std::is_same_v<T, Move>) {
    Fields f = fields(2);
    v.address = f.Text();
    v.ticket = f.Text();
  } else if constexpr (std::is_same_v<T, Joined>) {
    Fields f = fields(7);
    v.created = f.Bool();
    // A room always has a local player and a host here: a zero in either refuses the message.
    v.local = f.PeerNumber(false);
    v.host = f.PeerNumber(false);
    v.peers = f.Peers();
    v.name = f.Text();
    v.resumeToken = f.Text();
    v.resumed = f.Bool();
  } else if constexpr (std::is_same_v<T, JoinFailed> || std::is_same_v<T, CreateFailed>) {
    Fields f = fields(2);
    // The range is checked first, so the cast to int16_t loses nothing.
    v.code = static_cast<int16_t>(f.Int(std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
    v.message = f.Text();
  } else if constexpr (std::is_same_v<T, PeerEntered> || std::is_same_v<T, PeerLeft> ||
                       std::is_same_v<T, HostChanged> || std::is_same_v<T, PeerAway> || std::is_same_v<T, PeerBack>) {
    v.peer = fields(1).Peer();
  } else if constexpr (std::is_same_v<T, CopyRemoved>) {
    v.id = fields(1).Int32();
  } else if constexpr (std::is_same_v<T, Copy>) {
    v.copy = fields(1).CopyOf();
  } else if constexpr (std::is_same_v<T, Call>) {
    Fields f = fields(6);
    v.object = f.Int32();
    v.method = f.Text();
    // 0 to 2 are All, Host and Server; another RpcTarget needs a higher bound here.
    v.target = static_cast<RpcTarget>(f.Int(0, 2));
    v.args = f.Args();
    v.from = f.PeerNumber(true);
    v.hostSeen = f.PeerNumber(true);
  } else if constexpr (std::is_same_v<T, State>) {
    Fields f = fields(3);
    v.object = f.Int32();
    v.state = f.Bin();
    v.from = f.PeerNumber(true);
  } else {
    // Called for its check alone: a message without fields must be an array of just its kind.
    fields(0);
  }
  return v;
}

// Turns a kind known only at run time into a template argument: entry k of the table is
// DecodeKind<k>. The index is not checked here, so `kind` must already be below the size of the
// variant.
template <std::size_t... I>
Message DecodeByKind(std::size_t kind, const msgpack::object& o, std::index_sequence<I...>) {
  using Decoder = Message (*)(const msgpack::object&);
  static constexpr Decoder decoders[] = {&DecodeKind<I>...};
  return decoders[kind](o);
}

// Untrusted bytes never ask for more than a message could hold.
const msgpack::unpack_limit kLimits(/*array=*/64, /*map=*/0, /*str=*/kMaxLegalMessage, /*bin=*/kMaxLegalMessage,
                                    /*ext=*/0, /*depth=*/4);

}  // namespace

// Checks no ranges: a Joined whose `local` is still 0 is encoded, yet Decode refuses it.
Bytes Encode(const Message& message) {
  msgpack::sbuffer buffer;
  Packer p(buffer);
  PackMessage(p, message.index(), message);
  const auto* data = reinterpret_cast<const uint8_t*>(buffer.data());
  return Bytes(data, data + buffer.size());
}

// Leaves either a message or an error. The message is assigned last, so a throw on the way leaves
// it empty.
Decoded Decode(const uint8_t* data, std::size_t size) {
  Decoded d;
  try {
    std::size_t offset = 0;
    // Throws for bytes that are cut short or exceed kLimits. The deepest nesting of arrays is
    // three, in Joined: the message, its list of peers, one peer.
    msgpack::object_handle handle =
        msgpack::unpack(reinterpret_cast<const char*>(data), size, offset, nullptr, nullptr, kLimits);
    // Unpacking stops after one object, so only the offset shows that more bytes follow it.
    if (offset != size) throw Malformed("bytes follow the message");
    const msgpack::object& o = handle.get();
    if (o.type != msgpack::type::ARRAY || o.via.array.size == 0) throw Malformed("the message is not an array");
    const msgpack::object& k = o.via.array.ptr[0];
    // This bound keeps the table lookup in range: with 21 alternatives, kinds 0 to 20 pass.
    if (k.type != msgpack::type::POSITIVE_INTEGER || k.via.u64 >= std::variant_size_v<Message>)
      throw Malformed("the message is of no known kind");
    d.message =
        DecodeByKind(static_cast<std::size_t>(k.via.u64), o, std::make_index_sequence<std::variant_size_v<Message>>{});
  } catch (const Malformed& e) {
    // Malformed is caught ahead of its base class; the other way round, its text would get the
    // prefix below.
    d.error = e.what();
  } catch (const std::exception& e) {
    d.error = std::string("the bytes are not a message: ") + e.what();
  }
  return d;
}

const char* KindName(const Message& message) {
  static constexpr const char* names[] = {
      "hello",         "join random",  "create room", "welcome",      "refused",      "joined",    "join failed",
      "create failed", "peer entered", "peer left",   "host changed", "copy removed", "copy",      "call",
      "state",         "move",         "join named",  "resume",       "peer away",    "peer back", "still waiting"};
  // Catches a missing name but not two swapped ones: the names must stand in the order of the
  // variant.
  static_assert(std::size(names) == std::variant_size_v<Message>);
  return names[message.index()];
}

}  // namespace qf::net
