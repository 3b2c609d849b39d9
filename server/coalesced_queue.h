#pragma once
// Changes waiting to be carried out, the latest per key: a key changed again
// while it waits takes its new value and goes to the back. Past `limit` keys
// the oldest change is dropped, so that a backlog cannot grow without bound.
#include <cstddef>
#include <list>
#include <map>
#include <utility>

namespace qf::server {

template <class Key, class Value>
class CoalescedQueue {
 public:
  explicit CoalescedQueue(std::size_t limit) : limit_(limit) {}

  // True when an older change was dropped to make room.
  bool Put(const Key& key, Value value) {
    if (auto it = where_.find(key); it != where_.end()) {
      order_.erase(it->second);
      where_.erase(it);
    }
    order_.emplace_back(key, std::move(value));
    where_[key] = std::prev(order_.end());
    if (order_.size() <= limit_) return false;
    where_.erase(order_.front().first);
    order_.pop_front();
    return true;
  }
  // Everything waiting, oldest first; the queue is left empty.
  std::list<std::pair<Key, Value>> TakeAll() {
    where_.clear();
    return std::exchange(order_, {});
  }
  bool empty() const { return order_.empty(); }
  std::size_t size() const { return order_.size(); }

 private:
  std::size_t limit_;
  std::list<std::pair<Key, Value>> order_;
  std::map<Key, typename std::list<std::pair<Key, Value>>::iterator> where_;
};

}  // namespace qf::server
