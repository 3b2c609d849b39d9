#pragma once
// The profile's key-value store: integers and texts by key, read with a
// fallback. A key holds one type at a time; reading it as the other type gives
// the fallback, never a conversion (a text "42" is not the integer 42).
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qf {

using StoredValue = std::variant<std::int32_t, std::string>;

// Stored numbers never wrap: a balance at the top stays at the top.
constexpr std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = std::int64_t{a} + b;
  if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(sum);
}

class KeyValueStore {
 public:
  // Given the stored integer (or the fallback), the value to write, or nothing
  // to leave the key as it is.
  using IntChange = std::function<std::optional<std::int32_t>(std::int32_t current)>;
  // The same for several keys: given their integers in order, their new values
  // in the same order, or nothing to leave them all.
  using IntsChange = std::function<std::optional<std::vector<std::int32_t>>(const std::vector<std::int32_t>& current)>;
  // Told of every value once it is saved, in the order they are saved.
  using SavedObserver = std::function<void(std::string_view key, const StoredValue& value)>;

  virtual ~KeyValueStore() = default;
  // fallback when absent or stored as text
  virtual std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) = 0;
  // fallback when absent or stored as an integer
  virtual std::string GetString(std::string_view key, std::string_view fallback = {}) = 0;
  virtual void SetInt(std::string_view key, std::int32_t value) = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  // Read-modify-write of several keys as one step: no other writer of the
  // same profile (a second copy of the game) can come between the read and the
  // write, and the new values are stored all together or not at all (a
  // payment and what it buys). A key absent or stored as text reads as
  // `fallback`. Returns what `change` decided.
  virtual std::optional<std::vector<std::int32_t>> UpdateInts(const std::vector<std::string>& keys,
                                                              std::int32_t fallback, const IntsChange& change) = 0;

  std::optional<std::int32_t> UpdateInt(std::string_view key, std::int32_t fallback, IntChange change) {
    auto decided =
        UpdateInts({std::string(key)}, fallback,
                   [change = std::move(change)](
                       const std::vector<std::int32_t>& current) -> std::optional<std::vector<std::int32_t>> {
                     if (std::optional<std::int32_t> next = change(current.front())) return {{*next}};
                     return std::nullopt;
                   });
    if (!decided) return std::nullopt;
    return decided->front();
  }

  // Returns the new value.
  std::int32_t AddInt(std::string_view key, std::int32_t delta, std::int32_t fallback = 0) {
    return *UpdateInt(key, fallback, [delta](std::int32_t v) { return SaturatingAdd(v, delta); });
  }
  // Writes `value` unless the key already holds it; returns whether it wrote.
  bool SetIntOnce(std::string_view key, std::int32_t value) {
    return UpdateInt(key, value == 0 ? 1 : 0,
                     [value](std::int32_t v) -> std::optional<std::int32_t> {
                       if (v == value) return std::nullopt;
                       return value;
                     })
        .has_value();
  }

  void SetSavedObserver(SavedObserver observer) { saved_ = std::move(observer); }

 protected:
  void Saved(std::string_view key, const StoredValue& value) {
    if (saved_) saved_(key, value);
  }

 private:
  SavedObserver saved_;
};

// Keeps everything in memory: for tests and tools. Every write is saved at once.
class MemoryStore final : public KeyValueStore {
 public:
  using Value = StoredValue;

  std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) override {
    const Value* v = Find(key);
    const std::int32_t* i = v ? std::get_if<std::int32_t>(v) : nullptr;
    return i ? *i : fallback;
  }
  std::string GetString(std::string_view key, std::string_view fallback = {}) override {
    const Value* v = Find(key);
    const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
    return s ? *s : std::string(fallback);
  }
  void SetInt(std::string_view key, std::int32_t value) override { Put(key, Value(value)); }
  void SetString(std::string_view key, std::string_view value) override { Put(key, Value(std::string(value))); }
  std::optional<std::vector<std::int32_t>> UpdateInts(const std::vector<std::string>& keys, std::int32_t fallback,
                                                      const IntsChange& change) override {
    std::vector<std::int32_t> current;
    for (const std::string& key : keys) current.push_back(GetInt(key, fallback));
    std::optional<std::vector<std::int32_t>> next = change(current);
    if (next)
      for (std::size_t i = 0; i < keys.size() && i < next->size(); ++i) Put(keys[i], Value((*next)[i]));
    return next;
  }

  // nullptr when the key is absent.
  const Value* Find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
  }

 private:
  void Put(std::string_view key, Value value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
      it = values_.emplace(std::string(key), std::move(value)).first;
    } else {
      it->second = std::move(value);
    }
    Saved(it->first, it->second);
  }

  // std::less<> so that look-ups by string_view do not build a string.
  std::map<std::string, Value, std::less<>> values_;
};

}  // namespace qf
