/*
 * Meeting a rival runs as a chain of network events. Connect leads to the connectedToMaster event,
 * where Ready chooses the next request by way_; a failed random search makes a room instead, and
 * entering a room makes the player object. FixedUpdate then polls the room's count until it
 * reaches the limit. CreateFriendRoom and JoinFriendRoom set way_ first and then call Restart,
 * which drops the connection so that the same chain runs again the new way.
 */
#include "online/lobby_1v1.h"

#include <cctype>

namespace qf::Multiplayer {

void Lobby1v1::Awake() {
  // A pause carried from the menu must not freeze the duel's clocks.
  engine().SetTimeScale(1);
  // The listeners stand before Connect is called, so that no event of the connection can come
  // ahead of them.
  if (NetworkObjects* net = engine().network()) {
    Listen(net->connectedToMaster, [this] { Ready(); });
    Listen(net->joinRandomFailed, [this](std::int16_t code, const std::string&) { JoinFailed(code); });
    Listen(net->joinedRoom, [this] { MakePlayer(); });
    Listen(net->disconnected, [this](const std::string& reason) { ConnectionEnded(reason); });
  }
  Connect();
}

void Lobby1v1::Connect() {
  RoomService* room = engine().room();
  if (room && room->IsConnected()) return;
  NetworkObjects* net = engine().network();
  if (room && net && room->ConnectUsingSettings(net->settings))
    Append("\nConnected to server");
  else {
    Append("\nFalling Connecting to Server");
    if (!engine().roomUnavailable().empty()) Append("\n" + engine().roomUnavailable());  // so the player knows why
  }
}

// Before the duel the lobby says why the connection could not be made or
// ended; from the duel on, the duel says so.
void Lobby1v1::ConnectionEnded(const std::string& reason) {
  // A disconnect that Restart asked for uses up one count here and is not logged as a lost
  // connection.
  if (ownDisconnects_ > 0) {
    --ownDisconnects_;
    return;
  }
  if (isLoading || leaving_) return;
  Append("\nNo connection: " + reason);
}

void Lobby1v1::Ready() {
  RoomService* room = engine().room();
  if (way_ == Way::Random) {
    StartCoroutine(SearchSoon());
    return;
  }
  if (way_ == Way::FriendCode) {
    if (!room || !room->JoinNamedRoom(code_)) Append("\nFall Joining");
    return;
  }
  const RoomOptions options{.maxPlayers = maxPlayersPerRoom, .keepOnLeave = true, .friendCode = true};
  if (!room || !room->CreateRoom(options)) Append("\nFail Creating Room");
}

Routine Lobby1v1::SearchSoon() {
  if (randomSearchDelay > 0) co_await Wait(randomSearchDelay);
  // The player may have turned to a friend's room during the wait, and a random search would then
  // go against that choice.
  if (way_ == Way::Random) JoinRandom();
}

void Lobby1v1::JoinFailed(std::int16_t code) {
  if (way_ != Way::FriendCode) return CreateTheRoom();
  // A wrong or expired code: the player may type another.
  Append(code == room_error::kTooManyGuesses ? "\nToo many wrong codes: wait a minute"
                                             : "\nNo room has the code " + code_);
}

void Lobby1v1::Restart() {
  RoomService* room = engine().room();
  if (!room) return;
  if (room->IsConnected() || room->InRoom()) {
    // Counted before the call, so that ConnectionEnded finds the count even if the notice comes
    // from inside Disconnect.
    ++ownDisconnects_;
    room->Disconnect();
  }
  // Drops a SearchSoon still waiting from the connection just left.
  StopAllCoroutines();
  if (FriendCode) FriendCode->SetText({});
  // FixedUpdate refreshes the count only inside a room, so the old room's number would otherwise
  // linger.
  playersCount = 0;
  Connect();
}

void Lobby1v1::CreateFriendRoom() {
  if (isLoading) return;
  way_ = Way::FriendRoom;
  if (Log) Log->SetText("\nMaking a room for a friend...");
  Restart();
}

void Lobby1v1::JoinFriendRoom() {
  if (isLoading || !FriendCodeInput) return;
  std::string code;
  // Spaces are dropped and letters raised, so "ab 12" becomes "AB12". The cast to unsigned char is
  // needed because toupper is undefined for negative char values.
  for (char c : FriendCodeInput->text())
    if (c != ' ') code += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Leaves before way_ changes, so an empty code does not disturb a search already under way.
  if (code.empty()) return Append("\nType your friend's code first");
  way_ = Way::FriendCode;
  code_ = code;
  if (Log) Log->SetText("\nLooking for the room " + code_ + "...");
  Restart();
}

void Lobby1v1::JoinRandom() {
  RoomService* room = engine().room();
  if (!room || !room->JoinRandomRoom(maxPlayersPerRoom)) Append("\nFall Joining");
}

void Lobby1v1::CreateTheRoom() {
  if (Log) Log->SetText("\nNo Rooms to Join, creating one...");
  RoomService* room = engine().room();
  const RoomOptions options{.maxPlayers = maxPlayersPerRoom, .keepOnLeave = true};
  if (room && room->CreateRoom(options))
    Append("\nRoom Created");
  else
    Append("\nFail Creating Room");
}

void Lobby1v1::MakePlayer() {
  if (NetworkObjects* net = engine().network()) net->Instantiate(playerTemplate, {0, 0, 0}, Quat::Identity());
  RoomService* room = engine().room();
  Append("\n" + (room ? room->Nickname() : std::string()) + " is Joined");
  if (room && way_ == Way::FriendRoom && !room->RoomName().empty()) {
    if (FriendCode) FriendCode->SetText(room->RoomName());
    Append("\nGive your friend the code " + room->RoomName());
  }
}

void Lobby1v1::FixedUpdate() {
  RoomService* room = engine().room();
  if (room && room->InRoom()) {
    playersCount = room->PlayerCount();
    if (PlayerCount) PlayerCount->SetText(std::to_string(playersCount) + "/" + std::to_string(maxPlayersPerRoom));
  }
  // isLoading, once set, keeps this from running again and makes both friend-room calls return at
  // once.
  if (!isLoading && playersCount == maxPlayersPerRoom) LoadTheMode();
}

void Lobby1v1::LoadTheMode() {
  isLoading = true;
  if (onlineMenuCanvas) onlineMenuCanvas->SetActive(false);
}

void Lobby1v1::ResetGame() {
  // Set ahead of the scene change, so that a disconnect during it is not logged.
  leaving_ = true;
  engine().LoadScene("Main");
}

void Lobby1v1::Append(const std::string& line) {
  if (Log) Log->SetText(Log->text() + line);
}

}  // namespace qf::Multiplayer
