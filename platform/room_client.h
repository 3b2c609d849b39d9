#pragma once
// What every room service client keeps the same way: its view of the room,
// changed only as notifications are handed over, and the listeners it tells.
// A client feeds it what arrives; the view already shows each change when a
// listener hears of it.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/room.h"

namespace qf {

class RoomClient : public RoomService {
 public:
  bool IsConnected() const override { return connected_; }
  bool InRoom() const override { return inRoom_; }
  int PlayerCount() const override { return static_cast<int>(peers_.size()); }
  std::vector<PeerInfo> Peers() const override { return peers_; }
  std::optional<PeerInfo> PeerByNumber(int number) const override;
  int HostNumber() const override { return host_; }
  int LocalNumber() const override { return local_; }
  std::string RoomName() const override { return roomName_; }

  const std::string& Nickname() const override { return nickname_; }
  void SetNickname(std::string name) override { nickname_ = ClipNickname(std::move(name)); }

  void AddListener(RoomListener* l) override;
  void RemoveListener(RoomListener* l) override;
  void SetObjects(RoomObjects* objects) override { objects_ = objects; }

 protected:
  bool Connecting() const { return connecting_; }
  bool CanRequestRoom() const { return connected_ && !inRoom_ && !pending_; }
  void StartConnecting() { connecting_ = true; }
  void StartRequest() { pending_ = true; }
  void ResetView();

  // The next copy of the local peer, or none when a copy is refused.
  std::optional<NetworkCopy> NewCopy(const std::string& templateName, Vec3 position, Quat rotation);
  RoomObjects* objects() const { return objects_; }

  // What arrived, applied to the view, then told.
  void Connected();
  void Moved(const std::string& server);
  // The view is reset first, unless Disconnect reset it already (a connection
  // begun since then is not touched).
  void Disconnected(const std::string& reason, bool resetView = true);
  void JoinFailed(int16_t code, const std::string& message);
  void CreateFailed(int16_t code, const std::string& message);
  void Joined(bool created, int local, int host, std::vector<PeerInfo> peers, std::string name = {});
  void PeerEntered(const PeerInfo& peer);
  void PeerLeft(const PeerInfo& peer);
  void HostChanged(const PeerInfo& newHost);

 private:
  // A listener removed by an earlier one's notification is not told.
  template <class F>
  void Notify(F&& call) {
    const auto snapshot = listeners_;
    for (RoomListener* l : snapshot)
      if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) call(*l);
  }

  bool connecting_ = false;
  bool connected_ = false;
  bool pending_ = false;  // a join or create is under way
  bool inRoom_ = false;
  int local_ = 0;
  int host_ = 0;
  std::vector<PeerInfo> peers_;  // ascending number
  std::string roomName_;
  NetId nextCopy_ = 0;
  std::string nickname_;
  std::vector<RoomListener*> listeners_;
  RoomObjects* objects_ = nullptr;
};

}  // namespace qf
