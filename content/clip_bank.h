#pragma once
// The game's clips, made while the game runs rather than before it starts:
// a thread of their own makes them one after another in the catalogue's
// order (the intro first), reading each from the cache when it is there and
// storing it when it was made. A clip asked for before its turn is made at
// once on the asking thread; one being made is waited for. Where there are
// no threads, the owner makes them in turn instead (MakeNext(), or MakeFor() a
// slice at a time between frames).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "content/sounds.h"
#include "platform/clip_store.h"

namespace qf {

class ClipBank {
 public:
  // How the clips not yet asked for get made: by a thread of the bank's own, or by the owner calling
  // MakeNext() when it has time (where there are no threads: a browser page).
  enum class Maker { OwnThread, Owner };
  // `store` may be null: every clip is then made.
  ClipBank(std::vector<sounds::Entry> entries, std::unique_ptr<const ClipStore> store,
           int sampleRate = sounds::kSampleRate, Maker maker = Maker::OwnThread);
  // Stops the thread between two notes of what it makes.
  ~ClipBank();
  ClipBank(const ClipBank&) = delete;
  ClipBank& operator=(const ClipBank&) = delete;

  // Null for a name not in the catalogue.
  std::shared_ptr<const PcmData> Get(const std::string& name);

  // Makes the next clip in turn on the calling thread; false when every clip is made (or being made).
  bool MakeNext();
  // For the owner that makes the clips: goes on with the clip in hand, then the next ones in turn, a note
  // at a time until `budget` is spent; false when every clip is made.
  bool MakeFor(std::chrono::microseconds budget);

 private:
  enum class State { Waiting, Making, Ready };
  struct Slot {
    sounds::Entry entry;
    State state = State::Waiting;
    std::shared_ptr<const PcmData> pcm;
  };
  std::shared_ptr<const PcmData> Produce(const sounds::Entry& entry);
  // Makes the slot's clip with the lock released, and marks it ready.
  void Make(Slot& slot, std::unique_lock<std::mutex>& lock);
  void MakeInTurn();
  // The owner's clip begun by MakeFor, finished at once.
  void FinishInHand();
  // The clip the store keeps for `entry`, or none; and the one made, kept there.
  std::shared_ptr<const PcmData> Kept(const sounds::Entry& entry) const;
  void Keep(const sounds::Entry& entry, const PcmData& pcm) const;
  Slot* NextWaiting();  // the first clip not begun, or none

  struct InHand {
    Slot* slot = nullptr;
    std::unique_ptr<sounds::ClipMaker> maker;
  };
  InHand inHand_;

  std::unique_ptr<const ClipStore> store_;
  int sampleRate_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace qf
