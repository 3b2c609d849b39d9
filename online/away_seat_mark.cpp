/*
 * Sets the mark on each Update from what the room service says of the seat; without a room it is
 * hidden.
 */
#include "online/away_seat_mark.h"

#include "platform/room.h"

namespace qf {

void AwaySeatMark::Update() {
  if (!mark) return;
  const RoomService* room = engine().room();
  const bool away =
      room && room->InRoom() && (room->LocalNumber() == seat ? room->IsReconnecting() : room->IsPeerAway(seat));
  if (mark->activeSelf() != away) mark->SetActive(away);
}

}  // namespace qf
