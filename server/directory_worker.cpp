/*
 * Two threads meet here over one mutex. The loop's calls record a coalesced change or queue a job,
 * then wake the thread; Run carries out the waiting changes, then one job, on the inner directory.
 * An answer travels back through ToLoop and is run by Tick, so the callers' done functions run on
 * the loop's thread. The loop's own fields, such as asks_ and resyncWanted_, are used without the
 * lock, so the directory calls must all come from that one thread.
 */
#include "server/directory_worker.h"

#include <utility>

namespace qf::server {

DirectoryWorker::DirectoryWorker(const Make& make, std::function<void(RoomDirectory&)> afterTick, std::size_t maxAsks,
                                 std::size_t maxChanges)
    : afterTick_(std::move(afterTick)), maxAsks_(maxAsks), listings_(maxChanges) {
  inner_ = make(*this);
  shared_ = inner_->SharedAcrossServers();
  // What it said while it was made (its first connection) is said now, in order with the loop's own lines.
  for (auto& said : std::exchange(answers_, {})) said();
  // Started last, since Run uses inner_ and the members it waits on at once.
  thread_ = std::thread([this] { Run(); });
}

DirectoryWorker::~DirectoryWorker() {
  {
    // Set under the lock, so that the thread cannot check its condition, miss the flag and then
    // sleep through the wake.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  inner_.reset();  // while what it may log to is still there
}

void DirectoryWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] {
      return stopping_ || !jobs_.empty() || !listings_.empty() || wholeListing_ || !releasedNames_.empty() ||
             slotsToWrite_;
    });
    // Before each job, so that it sees every change the loop made before asking it.
    ApplyChanges(lock);
    if (jobs_.empty()) {
      // Looked at only when no job is left, so jobs queued before the stop still run. Otherwise
      // the wait above checks again, since more may have come while ApplyChanges had the lock
      // released.
      if (stopping_) return;
      continue;
    }
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // Released while the job runs: the loop can go on queueing, and an answer given within the job
    // takes this same mutex in ToLoop.
    lock.unlock();
    job(*inner_);
    lock.lock();
  }
}

void DirectoryWorker::ApplyChanges(std::unique_lock<std::mutex>& lock) {
  // The waiting changes are taken out under the lock and written without it, so the loop is not
  // held up by a slow write.
  auto whole = std::exchange(wholeListing_, std::nullopt);
  auto listings = listings_.TakeAll();
  auto names = releasedNames_.TakeAll();
  const std::optional<int> slots = std::exchange(slotsToWrite_, std::nullopt);
  if (!whole && listings.empty() && names.empty() && !slots) return;
  lock.unlock();
  if (whole) {
    // Collected first, because ListOnThread erases from told_, which would upset a loop over it.
    // With rooms 1 and 2 told and a whole listing of 2 and 3, room 1 is unlisted, 3 is listed, and
    // 2 is left alone if its app is the same.
    std::vector<RoomId> gone;
    for (const auto& [room, app] : told_)
      if (!whole->count(room)) gone.push_back(room);
    for (RoomId room : gone) ListOnThread(room, std::nullopt);
    for (const auto& [room, app] : *whole)
      if (auto it = told_.find(room); it == told_.end() || it->second != app) ListOnThread(room, app);
  }
  // After the whole listing: Tick emptied this queue when it handed that over, so what is here is
  // newer.
  for (const auto& [room, app] : listings) ListOnThread(room, app);
  for (const auto& [name, released] : names) inner_->ReleaseName(name);
  if (slots) inner_->SetFreeSlots(*slots);
  lock.lock();
}

void DirectoryWorker::ListOnThread(RoomId room, const std::optional<std::string>& app) {
  if (app) {
    told_[room] = *app;
    inner_->List(room, *app);
  } else {
    told_.erase(room);
    inner_->Unlist(room);
  }
}

// The caller holds mutex_ and is on the loop's thread, as resyncWanted_ is read in Tick without
// the lock.
void DirectoryWorker::Changed(bool dropped) {
  if (dropped) {
    ++changesDropped_;
    resyncWanted_ = true;
  }
  wake_.notify_one();
}

std::size_t DirectoryWorker::ChangesDropped() {
  std::lock_guard lock(mutex_);
  return changesDropped_;
}

void DirectoryWorker::Post(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void DirectoryWorker::ToLoop(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(fn));
}

template <class Answer>
bool DirectoryWorker::Ask(std::function<void(RoomDirectory&, std::function<void(Answer)>)> job,
                          std::function<void(Answer)> done) {
  // On false, done has not been called and will not be, so the caller must answer it itself.
  if (asks_ >= maxAsks_) return false;
  ++asks_;
  Post([this, job = std::move(job), done = std::move(done)](RoomDirectory& d) {
    job(d, [this, done](Answer answer) {
      // Captured by value, even where Answer is a const reference, since done runs later, when the
      // directory's own object may be gone. The place in asks_ is freed only then, in Tick.
      ToLoop([this, done, answer = std::move(answer)] {
        --asks_;
        done(answer);
      });
    });
  });
  return true;
}

void DirectoryWorker::List(RoomId room, const std::string& app) {
  local_.List(room, app);
  std::lock_guard lock(mutex_);
  Changed(listings_.Put(room, app));
}

void DirectoryWorker::Unlist(RoomId room) {
  local_.Unlist(room);
  std::lock_guard lock(mutex_);
  Changed(listings_.Put(room, std::nullopt));
}

void DirectoryWorker::ClaimOldest(const std::string& app, RoomId future, Carrier carrier, ClaimDone done) {
  const bool queued = Ask<const Claim&>(
      [app, future, carrier](RoomDirectory& d, ClaimDone answer) { d.ClaimOldest(app, future, carrier, answer); },
      done);
  // This answer comes before the call returns, unlike a queued one.
  if (!queued) done({local_.OldestListed(app), {}, {}, false, false, {}});
}

void DirectoryWorker::Redeem(const std::string& ticket, RedeemDone done) {
  if (!Ask<std::optional<RoomId>>([ticket](RoomDirectory& d, RedeemDone answer) { d.Redeem(ticket, answer); }, done))
    done(std::nullopt);
}

void DirectoryWorker::ReserveName(const std::string& name, RoomId room, ReserveDone done) {
  // Unique on this process only, as while Redis is away.
  if (!Ask<bool>([name, room](RoomDirectory& d, ReserveDone answer) { d.ReserveName(name, room, answer); }, done))
    done(true);
}

void DirectoryWorker::ReleaseName(const std::string& name) {
  std::lock_guard lock(mutex_);
  Changed(releasedNames_.Put(name, true));
}

void DirectoryWorker::FindName(const std::string& name, Carrier carrier, const Guesser& guesser, ClaimDone done) {
  if (!Ask<const Claim&>(
          [name, carrier, guesser](RoomDirectory& d, ClaimDone answer) { d.FindName(name, carrier, guesser, answer); },
          done))
    done({});
}

void DirectoryWorker::ClaimOlder(const std::string& app, RoomId room, Carrier carrier, ClaimDone done) {
  if (!Ask<const Claim&>(
          [app, room, carrier](RoomDirectory& d, ClaimDone answer) { d.ClaimOlder(app, room, carrier, answer); }, done))
    done({});
}

void DirectoryWorker::KeepSeat(const std::string& token, double seconds) {
  // Queued as a job, not coalesced, so it keeps its order with a later FindSeat; with no answer to
  // wait for, it takes no place in asks_.
  Post([token, seconds](RoomDirectory& d) { d.KeepSeat(token, seconds); });
}

void DirectoryWorker::ReleaseSeat(const std::string& token) {
  Post([token](RoomDirectory& d) { d.ReleaseSeat(token); });
}

void DirectoryWorker::FindSeat(const std::string& token, Carrier carrier, ClaimDone done) {
  if (!Ask<const Claim&>([token, carrier](RoomDirectory& d, ClaimDone answer) { d.FindSeat(token, carrier, answer); },
                         done))
    done({});
}

void DirectoryWorker::SetFreeSlots(int slots) {
  if (freeSlots_ == slots) return;
  freeSlots_ = slots;
  std::lock_guard lock(mutex_);
  slotsToWrite_ = slots;
  Changed(false);
}

std::vector<RoomId> DirectoryWorker::Tick(double now) {
  if (std::exchange(resyncWanted_, false)) {
    std::map<RoomId, std::string> whole = local_.Listed();
    std::lock_guard lock(mutex_);
    listings_.TakeAll();  // each is in the whole listing, as it now stands
    wholeListing_ = std::move(whole);
    wake_.notify_one();
  }
  // One Tick at a time: while the directory is slow, further calls queue no more of them.
  if (!ticking_) {
    ticking_ = true;
    Post([this, now](RoomDirectory& d) {
      std::vector<RoomId> lapsed = d.Tick(now);
      std::vector<RoomId> away = d.ListedWhileAway();
      if (afterTick_) afterTick_(d);
      ToLoop([this, lapsed = std::move(lapsed), away = std::move(away)] {
        ticking_ = false;
        lapsed_.insert(lapsed_.end(), lapsed.begin(), lapsed.end());
        listedWhileAway_.insert(listedWhileAway_.end(), away.begin(), away.end());
      });
    });
  }
  std::deque<std::function<void()>> answers;
  {
    std::lock_guard lock(mutex_);
    // Swapped out so that the answers run without the lock; one that calls List or Ask would
    // otherwise lock the mutex twice. Answers that arrive meanwhile wait for the next Tick.
    answers.swap(answers_);
  }
  for (auto& answer : answers) answer();
  return std::exchange(lapsed_, {});
}

}  // namespace qf::server
