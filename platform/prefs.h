#pragma once
// The profile as game code reaches it: the key-value store, with every saved
// value traced once it is saved (so a `store` line means the value is on disk).
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/store.h"
#include "platform/trace.h"

namespace qf {

class Prefs {
 public:
  Prefs(KeyValueStore& store, Trace& trace) : store_(&store) {
    store.SetSavedObserver([t = &trace](std::string_view key, const StoredValue& value) {
      if (const auto* i = std::get_if<std::int32_t>(&value)) {
        t->Store(key, *i);
      } else {
        t->Store(key, std::get<std::string>(value));
      }
      t->Flush();  // a watcher may act on the line: it is seen as soon as it is true
    });
  }
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;
  ~Prefs() { store_->SetSavedObserver(nullptr); }

  std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) { return store_->GetInt(key, fallback); }
  std::string GetString(std::string_view key, std::string_view fallback = {}) {
    return store_->GetString(key, fallback);
  }
  void SetInt(std::string_view key, std::int32_t value) { store_->SetInt(key, value); }
  void SetString(std::string_view key, std::string_view value) { store_->SetString(key, value); }
  std::optional<std::int32_t> UpdateInt(std::string_view key, std::int32_t fallback,
                                        const KeyValueStore::IntChange& change) {
    return store_->UpdateInt(key, fallback, change);
  }
  std::optional<std::vector<std::int32_t>> UpdateInts(const std::vector<std::string>& keys, std::int32_t fallback,
                                                      const KeyValueStore::IntsChange& change) {
    return store_->UpdateInts(keys, fallback, change);
  }
  std::int32_t AddInt(std::string_view key, std::int32_t delta) { return store_->AddInt(key, delta); }
  bool SetIntOnce(std::string_view key, std::int32_t value) { return store_->SetIntOnce(key, value); }
  KeyValueStore& store() { return *store_; }

 private:
  KeyValueStore* store_;
};

}  // namespace qf
