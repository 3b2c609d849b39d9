// The directory's own thread: what the loop changes while that thread is held up waits coalesced and bounded.
#include "server/directory_worker.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>

namespace qf::test {
namespace {

using server::RoomDirectory;
using server::RoomId;

// What the worked directory was told, read once the worker is gone; its first claim waits for `release`.
struct Told {
  std::map<RoomId, std::string> listed;
  int changes = 0;
  std::promise<void> entered;
  std::shared_future<void> release;
};

class HeldDirectory final : public RoomDirectory {
 public:
  explicit HeldDirectory(Told& told) : told_(told) {}
  void List(RoomId room, const std::string& app) override {
    ++told_.changes;
    told_.listed[room] = app;
  }
  void Unlist(RoomId room) override {
    ++told_.changes;
    told_.listed.erase(room);
  }
  std::optional<RoomId> OldestListed(const std::string&) const override { return std::nullopt; }
  void ClaimOldest(const std::string&, RoomId, server::Carrier, ClaimDone done) override {
    told_.entered.set_value();
    told_.release.wait();
    done({});
  }

 private:
  Told& told_;
};

TEST(DirectoryWorker, ChangesPastTheBoundAreDroppedOldestFirstAndTheListingStillEndsAsTheLoopHasIt) {
  Told told;
  std::promise<void> release;
  told.release = release.get_future().share();
  std::map<RoomId, std::string> expected;
  std::size_t dropped = 0;
  {
    server::DirectoryWorker worker([&](server::DirectoryWorker&) { return std::make_unique<HeldDirectory>(told); }, {},
                                   256, /*maxChanges=*/8);
    bool answered = false;
    worker.ClaimOldest("duel", 0, server::Carrier::Enet, [&](const server::Claim&) { answered = true; });
    told.entered.get_future().wait();
    // Rooms made and left while the thread is held: a room listed then unlisted is one change.
    for (RoomId room = 1; room <= 1000; ++room) {
      worker.List(room, room % 2 ? "duel" : "other");
      if (room % 100 != 0) worker.Unlist(room);
    }
    for (RoomId room = 100; room <= 1000; room += 100) expected[room] = room % 2 ? "duel" : "other";
    dropped = worker.ChangesDropped();
    worker.Tick(0);  // hands the whole listing over
    release.set_value();
    while (!answered) worker.Tick(0);
  }
  EXPECT_GT(dropped, 0u);
  EXPECT_EQ(told.listed, expected);
  // The whole listing and the few changes after it, not one change per room.
  EXPECT_LE(told.changes, static_cast<int>(expected.size()) + 8);
}

TEST(DirectoryWorker, ChangesWithinTheBoundArriveCoalescedToTheLatestPerRoom) {
  Told told;
  std::promise<void> release;
  told.release = release.get_future().share();
  {
    server::DirectoryWorker worker([&](server::DirectoryWorker&) { return std::make_unique<HeldDirectory>(told); });
    bool answered = false;
    worker.ClaimOldest("duel", 0, server::Carrier::Enet, [&](const server::Claim&) { answered = true; });
    told.entered.get_future().wait();
    worker.List(1, "duel");
    worker.List(2, "duel");
    worker.Unlist(1);
    worker.List(1, "duel");  // listed again: its latest change wins
    worker.Unlist(2);
    EXPECT_EQ(worker.ChangesDropped(), 0u);
    release.set_value();
    while (!answered) worker.Tick(0);
  }
  EXPECT_EQ(told.listed, (std::map<RoomId, std::string>{{1, "duel"}}));
  EXPECT_EQ(told.changes, 2);
}

}  // namespace
}  // namespace qf::test
