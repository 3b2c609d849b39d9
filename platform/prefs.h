#pragma once
// The profile as game code reaches it: the key-value store, with every write traced.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/store.h"
#include "platform/trace.h"

namespace qf {

class Prefs {
 public:
  Prefs(KeyValueStore& store, Trace& trace) : store_(&store), trace_(&trace) {}

  std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) { return store_->GetInt(key, fallback); }
  std::string GetString(std::string_view key, std::string_view fallback = {}) {
    return store_->GetString(key, fallback);
  }
  void SetInt(std::string_view key, std::int32_t value) {
    trace_->Store(key, value);
    store_->SetInt(key, value);
  }
  void SetString(std::string_view key, std::string_view value) {
    trace_->Store(key, value);
    store_->SetString(key, value);
  }
  KeyValueStore& store() { return *store_; }

 private:
  KeyValueStore* store_;
  Trace* trace_;
};

}  // namespace qf
