#pragma once
// Which rooms take random joins, oldest first. Kept behind an interface so that
// several server processes can later share one directory.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace qf::server {

using RoomId = uint64_t;  // counts up: a lower id is an older room

class RoomDirectory {
 public:
  virtual ~RoomDirectory() = default;
  // A room of `app` that is open, visible and has space takes random joins;
  // any other room is unlisted.
  virtual void List(RoomId room, const std::string& app) = 0;
  virtual void Unlist(RoomId room) = 0;
  virtual std::optional<RoomId> OldestListed(const std::string& app) const = 0;
};

class MemoryRoomDirectory final : public RoomDirectory {
 public:
  void List(RoomId room, const std::string& app) override {
    if (apps_.emplace(room, app).second) listed_[app].insert(room);
  }
  void Unlist(RoomId room) override {
    auto it = apps_.find(room);
    if (it == apps_.end()) return;
    auto rooms = listed_.find(it->second);
    rooms->second.erase(room);
    if (rooms->second.empty()) listed_.erase(rooms);
    apps_.erase(it);
  }
  std::optional<RoomId> OldestListed(const std::string& app) const override {
    auto it = listed_.find(app);
    if (it == listed_.end()) return std::nullopt;
    return *it->second.begin();
  }

 private:
  std::map<RoomId, std::string> apps_;
  std::map<std::string, std::set<RoomId>> listed_;
};

}  // namespace qf::server
