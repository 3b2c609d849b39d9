/*
 * Hands out clips by name while each slot moves from Waiting to Ready under mutex_, usually by way
 * of Making. A clip comes from the store when its recipe is found there, and is otherwise
 * synthesised and then stored. Whole clips are made with the lock released, and ready_ wakes
 * whoever waits. MakeFor instead leaves a half-made clip in inHand_ between calls, which MakeNext,
 * or a Get for that clip, finishes.
 */
#include "content/clip_bank.h"

#include <algorithm>

namespace qf {

ClipBank::ClipBank(std::vector<sounds::Entry> entries, std::unique_ptr<const ClipStore> store, int sampleRate,
                   Maker maker)
    : store_(std::move(store)), sampleRate_(sampleRate) {
  for (sounds::Entry& e : entries) slots_.push_back({std::move(e)});
  // Started last: the thread walks slots_, which must be filled by then and does not change size
  // afterwards, so references to slots stay valid across an unlock.
  if (maker == Maker::OwnThread) worker_ = std::thread([this] { MakeInTurn(); });
}

ClipBank::~ClipBank() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

std::shared_ptr<const PcmData> ClipBank::Kept(const sounds::Entry& entry) const {
  return store_ ? store_->Load(sounds::Recipe(entry, sampleRate_)) : nullptr;
}

void ClipBank::Keep(const sounds::Entry& entry, const PcmData& pcm) const {
  if (store_) store_->Store(sounds::Recipe(entry, sampleRate_), pcm);
}

ClipBank::Slot* ClipBank::NextWaiting() {
  auto slot = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.state == State::Waiting; });
  return slot == slots_.end() ? nullptr : &*slot;
}

std::shared_ptr<const PcmData> ClipBank::Produce(const sounds::Entry& entry) {
  if (std::shared_ptr<const PcmData> kept = Kept(entry)) return kept;
  std::shared_ptr<const PcmData> made = sounds::Make(entry, sampleRate_, &stop_);
  // Null means that stop_ cut the work short; nothing partial is stored.
  if (made) Keep(entry, *made);
  return made;
}

void ClipBank::Make(Slot& slot, std::unique_lock<std::mutex>& lock) {
  // Set before the unlock, so that another thread waits for this clip instead of making it too.
  slot.state = State::Making;
  lock.unlock();  // others may take clips that are ready meanwhile
  std::shared_ptr<const PcmData> pcm = Produce(slot.entry);
  lock.lock();
  slot.pcm = std::move(pcm);
  slot.state = State::Ready;
  ready_.notify_all();
}

void ClipBank::MakeInTurn() {
  std::unique_lock lock(mutex_);
  for (Slot& slot : slots_) {
    if (stop_) return;
    if (slot.state == State::Waiting) Make(slot, lock);
  }
}

bool ClipBank::MakeNext() {
  std::unique_lock lock(mutex_);
  if (inHand_.slot) {
    FinishInHand();
    return true;
  }
  Slot* slot = NextWaiting();
  if (!slot) return false;
  Make(*slot, lock);
  return true;
}

std::shared_ptr<const PcmData> ClipBank::Get(const std::string& name) {
  std::unique_lock lock(mutex_);
  auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.entry.name == name; });
  if (slot == slots_.end()) return nullptr;
  if (slot->state == State::Waiting) Make(*slot, lock);
  // This slot is already Making, but by a MakeFor that has returned: waiting on ready_ could block
  // its own thread for good.
  if (inHand_.slot == &*slot) FinishInHand();
  ready_.wait(lock, [&] { return slot->state == State::Ready; });
  return slot->pcm;
}

// Needs the lock held and a clip in hand; the lock stays held through the remaining synthesis.
void ClipBank::FinishInHand() {
  Slot& slot = *inHand_.slot;
  slot.pcm = inHand_.maker->Finish();
  Keep(slot.entry, *slot.pcm);
  slot.state = State::Ready;
  inHand_ = {};
  ready_.notify_all();
}

bool ClipBank::MakeFor(std::chrono::microseconds budget) {
  // Notes between two looks at the clock: one, as a long held note takes milliseconds.
  constexpr std::size_t kNotesPerLook = 1;
  const auto until = std::chrono::steady_clock::now() + budget;
  const auto spent = [until] { return std::chrono::steady_clock::now() >= until; };
  std::unique_lock lock(mutex_);
  do {  // a note, or a kept clip, at least, whatever the budget: every call gets on
    if (!inHand_.slot) {
      Slot* slot = NextWaiting();
      if (!slot) return false;
      if (std::shared_ptr<const PcmData> kept = Kept(slot->entry)) {
        slot->pcm = std::move(kept);
        slot->state = State::Ready;
        ready_.notify_all();
        // In a do-while this jumps to the clock test, so a kept clip counts as one piece of work.
        continue;
      }
      slot->state = State::Making;
      inHand_ = {slot, std::make_unique<sounds::ClipMaker>(slot->entry, sampleRate_)};
    }
    if (!inHand_.maker->Step(kNotesPerLook)) FinishInHand();
  } while (!spent());
  return inHand_.slot || NextWaiting();
}

}  // namespace qf
