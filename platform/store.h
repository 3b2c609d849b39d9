#pragma once
// The profile's key-value store: integers and texts by key, read with a
// fallback. A key holds one type at a time; reading it as the other type gives
// the fallback, never a conversion (a text "42" is not the integer 42).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace qf {

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  // fallback when absent or stored as text
  virtual int32_t GetInt(std::string_view key, int32_t fallback = 0) = 0;
  // fallback when absent or stored as an integer
  virtual std::string GetString(std::string_view key, std::string_view fallback = {}) = 0;
  virtual void SetInt(std::string_view key, int32_t value) = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
};

// Keeps everything in memory: for tests, and as the session copy behind the
// SQLite store.
class MemoryStore final : public KeyValueStore {
 public:
  using Value = std::variant<int32_t, std::string>;

  int32_t GetInt(std::string_view key, int32_t fallback = 0) override {
    const Value* v = Find(key);
    const int32_t* i = v ? std::get_if<int32_t>(v) : nullptr;
    return i ? *i : fallback;
  }
  std::string GetString(std::string_view key, std::string_view fallback = {}) override {
    const Value* v = Find(key);
    const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
    return s ? *s : std::string(fallback);
  }
  void SetInt(std::string_view key, int32_t value) override { Put(key, Value(value)); }
  void SetString(std::string_view key, std::string_view value) override {
    Put(key, Value(std::string(value)));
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
      values_.emplace(std::string(key), std::move(value));
    } else {
      it->second = std::move(value);
    }
  }

  // std::less<> so that look-ups by string_view do not build a string.
  std::map<std::string, Value, std::less<>> values_;
};

}  // namespace qf
