#pragma once
// The duel's messages (net/duel_messages.h) on a networked object: a handler
// takes the arguments typed as the message's descriptor has them, and only a
// call from the referee reaches it; a message is sent through the descriptor,
// so its arguments are the ones it takes.
#include <string>

#include "net/duel_messages.h"
#include "platform/network.h"

namespace qf {

// Registers `run` for message `m` of the referee, behind `gate` (why the call
// is out of place; empty when it fits). A call of any other sender is dropped.
template <NetId kObject, class... Args, class G, class F>
void OnRefereeCall(NetworkView& view, const net::duel::Message<net::duel::To::Games, kObject, Args...>& m, G gate,
                   F run) {
  namespace d = net::duel;
  view.OnGatedRpc<d::WireOf<Args>...>(
      m.name, RpcTarget::All,
      [gate](const RpcCall& c, const d::WireOf<Args>&... w) -> std::string {
        if (c.from != d::kReferee) return "not from the referee";
        return gate(d::wire::Of<Args>::Get(w)...);
      },
      [run](const RpcCall&, const d::WireOf<Args>&... w) { run(d::wire::Of<Args>::Get(w)...); });
}

// Sends message `m` for the referee through `view`.
template <NetId kObject, class... Args>
bool SendToReferee(NetworkView& view, const net::duel::Message<net::duel::To::Referee, kObject, Args...>& m,
                   const std::type_identity_t<Args>&... args) {
  return view.Rpc(m.name, m.target, net::duel::Encode(m, args...));
}

}  // namespace qf
