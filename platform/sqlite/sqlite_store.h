#pragma once
// The profile on disk: one SQLite file a player or a tool can read with
// `sqlite3`. Its layout is an outside contract:
//   prefs(key TEXT PRIMARY KEY NOT NULL, int_value INTEGER, text_value TEXT)
// with exactly one of the two values set, and PRAGMA user_version = 1.
//
// Every read asks the file, so what another copy of the game wrote is seen at
// the next read; every write is its own committed, synced transaction before
// the setter returns. A write that fails is kept as a pending change, shown to
// this session's reads and tried again, with the other pending changes in one
// transaction, at the next write and at Close(). A file that is damaged or not
// ours is refused at open and never written to. Single-threaded, like the rest
// of the game loop.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qf {

struct SqliteStoreOptions {
  // Keys the game only ever keeps as integers, or as texts: a stored value of
  // the other type is refused at open, as a value that cannot be what it claims.
  std::set<std::string, std::less<>> intKeys, textKeys;
  // Asked while a write waits for another program to let go of the file:
  // true ends the wait at once (the player asked the game to stop).
  std::function<bool()> stopWaiting;
  // For a file system that keeps a commit only once it is told to (the browser's, kept in its storage):
  // called after each commit with the function to call when what is committed so far is kept, given the
  // empty text, or is not, given why. A commit's values are saved (told to the saved observer, missing
  // from UnsavedKeys()) only once it is kept. None: a commit is kept when it returns.
  using KeptReport = std::function<void(const std::string& failure)>;
  std::function<void(KeptReport)> keep;
};

class SqliteStore final : public KeyValueStore {
 public:
  struct OpenResult {
    std::unique_ptr<SqliteStore> store;  // null when error is set
    std::string error;                   // one plain sentence naming the path
  };

  // How long a write waits for another program (a second copy of the game, a
  // tool) to let go of the file before it counts as failed.
  static constexpr int kBusyTimeoutMs = 5000;

  // `path` is always a file path: never a URI or an in-memory name. Creates a
  // missing (or zero-length) file, and its folders, with the schema. A file it
  // could open but not keep writing to (its folder read-only) is refused now,
  // not at the first save. Never throws.
  static OpenResult Open(const std::filesystem::path& path, const SqliteStoreOptions& options = {});

  // $XDG_DATA_HOME/quickfive/profile.sqlite, else
  // $HOME/.local/share/quickfive/profile.sqlite.
  static std::filesystem::path DefaultPath();

  ~SqliteStore() override;  // tries the pending changes once more, unless Close() has told about them
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) override;
  std::string GetString(std::string_view key, std::string_view fallback = {}) override;
  void SetInt(std::string_view key, std::int32_t value) override;
  void SetString(std::string_view key, std::string_view value) override;
  std::optional<std::vector<std::int32_t>> UpdateInts(const std::vector<std::string>& keys, std::int32_t fallback,
                                                      const IntsChange& change) override;

  // Told about writes and reads that failed (disk full, file locked, ...).
  // Without a handler the message goes to stderr, so a failed save is never
  // silent.
  void SetErrorHandler(std::function<void(const std::string&)> handler);

  // Tries the pending changes once more. Returns the sentence that names the
  // keys still not saved and the file, or nothing when all is saved; what it
  // reports as not saved is not written later by this store.
  std::optional<std::string> Close();

  // Keys whose latest change is not on disk yet.
  std::vector<std::string> UnsavedKeys() const;

  const std::filesystem::path& path() const { return path_; }

 private:
  struct DbCloser {
    void operator()(sqlite3* db) const;
  };
  using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
  // Values by key; a key that is not in it is absent.
  using Values = std::map<std::string, StoredValue, std::less<>>;
  // The values to write, given the current values of its keys.
  using Change = std::function<Values(const Values& current)>;
  struct Pending {
    std::vector<std::string> keys;  // the keys `change` reads and writes
    Change change;
  };
  struct Read {
    std::optional<StoredValue> value;  // absent when the key is not stored
    std::string error;                 // set when the file could not be read
  };

  SqliteStore(std::filesystem::path path, DbPtr db, const SqliteStoreOptions& options);
  // Asks for the commit just made to be kept; its values are told once it is.
  void Keep(std::vector<std::pair<std::string, StoredValue>> committed);

  // Queues `change` behind the pending changes, then tries to save them all.
  void Apply(std::vector<std::string> keys, Change change);
  // Every pending change, in order, in one immediate transaction; returns the
  // cause on failure, when all of them stay pending.
  std::string SaveAllPending();
  static int OnBusy(void* self, int waitsSoFar);
  Read ReadFile(std::string_view key);
  // The value this session sees: the file's, with any pending change on top.
  std::optional<StoredValue> Current(std::string_view key);
  // The same from the last value seen, without asking the file.
  std::optional<StoredValue> Seen(std::string_view key) const;
  void Report(const std::string& message);

  std::filesystem::path path_;
  DbPtr db_;
  std::vector<Pending> pending_;
  std::string pendingCause_;  // why the pending changes were not saved last time
  bool closed_ = false;       // Close() has told what is not saved
  std::function<bool()> stopWaiting_;
  std::function<void(SqliteStoreOptions::KeptReport)> keep_;
  // Committed values not known to be kept yet, by the number of the commit that wrote them.
  std::vector<std::pair<std::uint64_t, std::pair<std::string, StoredValue>>> unkept_;
  std::uint64_t commits_ = 0;
  std::shared_ptr<SqliteStore*> self_;  // a keep report that comes after the store is gone finds null
  // The last value read from or written to the file, for reads while it cannot be read.
  std::map<std::string, std::optional<StoredValue>, std::less<>> lastSeen_;
  std::function<void(const std::string&)> on_error_;
  std::string lastReport_;  // the same failure is told once, not on every read
};

}  // namespace qf
