/*
 * Keeps the mark shown exactly while this device is in a room under this seat's number.
 */
#include "online/your_seat_mark.h"

#include "platform/room.h"

namespace qf {

void YourSeatMark::Update() {
  if (!mark) return;
  const RoomService* room = engine().room();
  const bool ours = room && room->InRoom() && room->LocalNumber() == seat;
  if (mark->activeSelf() != ours) mark->SetActive(ours);
}

}  // namespace qf
