#pragma once
// A room directory run on a thread of its own, so that the server's loop never
// waits for it: a slow Redis holds no one's messages. What the loop changes in
// the listing waits coalesced, the latest change per room and per friend's
// code. Past a bound of rooms the oldest listing change is dropped, and the
// listing as it then stands is handed over whole at the next Tick in place of
// the changes before it. The answers a join waits for are queued in order and come back through
// Tick, on the loop's thread.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/coalesced_queue.h"
#include "server/room_directory.h"

namespace qf::server {

class DirectoryWorker final : public RoomDirectory {
 public:
  using Make = std::function<std::unique_ptr<RoomDirectory>(DirectoryWorker&)>;
  // `make` builds the directory worked on, here, before the thread starts; from
  // then on only the thread uses it, and runs `afterTick` on it after each of its Ticks.
  // Past `maxAsks` answers awaited, a join is answered as the directory would
  // be without Redis (this process's own rooms) rather than queued behind them.
  // Past `maxChanges` rooms whose listing changed, the oldest change is dropped (see above).
  explicit DirectoryWorker(const Make& make, std::function<void(RoomDirectory&)> afterTick = {},
                           std::size_t maxAsks = 256, std::size_t maxChanges = kMaxChanges);
  static constexpr std::size_t kMaxChanges = 4096;
  // Finishes what is queued, then lets the directory go on this thread.
  ~DirectoryWorker() override;
  DirectoryWorker(const DirectoryWorker&) = delete;
  DirectoryWorker& operator=(const DirectoryWorker&) = delete;

  // Runs `fn` on the loop's thread at its next Tick: for what the directory
  // says from its own thread (its log lines).
  void ToLoop(std::function<void()> fn);

  void List(RoomId room, const std::string& app) override;
  void Unlist(RoomId room) override;
  std::optional<RoomId> OldestListed(const std::string& app) const override { return local_.OldestListed(app); }
  void ClaimOldest(const std::string& app, RoomId future, Carrier carrier, ClaimDone done) override;
  bool SharedAcrossServers() const override { return shared_; }
  void Redeem(const std::string& ticket, RedeemDone done) override;
  void ReserveName(const std::string& name, RoomId room, ReserveDone done) override;
  void ReleaseName(const std::string& name) override;
  void FindName(const std::string& name, Carrier carrier, const Guesser& guesser, ClaimDone done) override;
  void KeepSeat(const std::string& token, double seconds) override;
  void ReleaseSeat(const std::string& token) override;
  void FindSeat(const std::string& token, Carrier carrier, ClaimDone done) override;
  void SetFreeSlots(int slots) override;
  void ClaimOlder(const std::string& app, RoomId room, Carrier carrier, ClaimDone done) override;
  std::vector<RoomId> ListedWhileAway() override { return std::exchange(listedWhileAway_, {}); }
  std::vector<RoomId> Tick(double now) override;
  // Listing changes dropped unwritten because too many waited.
  std::size_t ChangesDropped();

 private:
  using Job = std::function<void(RoomDirectory&)>;
  void Post(Job job);
  // Hands the waiting changes to the thread's next pass.
  void Changed(bool dropped);
  // On the thread: carries out the changes that wait, oldest first.
  void ApplyChanges(std::unique_lock<std::mutex>& lock);
  void ListOnThread(RoomId room, const std::optional<std::string>& app);
  // Queues a job whose answer `done` takes on the loop's thread; false, and
  // nothing queued, when too many answers are awaited.
  template <class Answer>
  bool Ask(std::function<void(RoomDirectory&, std::function<void(Answer)>)> job, std::function<void(Answer)> done);
  void Run();

  std::unique_ptr<RoomDirectory> inner_;
  bool shared_ = false;
  std::function<void(RoomDirectory&)> afterTick_;
  const std::size_t maxAsks_;
  // The loop's side.
  MemoryRoomDirectory local_;  // what this process lists, for the answers given without waiting
  std::size_t asks_ = 0;       // answers awaited
  bool ticking_ = false;       // a Tick is queued and not answered yet
  std::vector<RoomId> lapsed_;
  std::vector<RoomId> listedWhileAway_;
  std::optional<int> freeSlots_;
  bool resyncWanted_ = false;  // a change was dropped: the whole listing goes over
  // The thread's side: what the worked directory was told is listed.
  std::map<RoomId, std::string> told_;
  // Between the two.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::deque<std::function<void()>> answers_;
  CoalescedQueue<RoomId, std::optional<std::string>> listings_;  // the app listed in, or none: unlisted
  std::optional<std::map<RoomId, std::string>> wholeListing_;    // supersedes the changes before it
  // Unbounded: a code is released once after the worked directory kept it, so no more wait than codes it holds.
  CoalescedQueue<std::string, bool> releasedNames_{SIZE_MAX};
  std::optional<int> slotsToWrite_;
  std::size_t changesDropped_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qf::server
