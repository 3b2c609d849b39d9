#pragma once
// The profile on disk: one SQLite file a player or a tool can read with
// `sqlite3`. Its layout is an outside contract:
//   prefs(key TEXT PRIMARY KEY NOT NULL, int_value INTEGER, text_value TEXT)
// with exactly one of the two values set, and PRAGMA user_version = 1.
//
// Every write is committed (and synced) before the setter returns, so a coin
// balance survives a killed process. A file that is damaged or not ours is
// never written to. Single-threaded, like the rest of the game loop.
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qf {

class SqliteStore final : public KeyValueStore {
 public:
  struct OpenResult {
    std::unique_ptr<SqliteStore> store;  // null when error is set
    std::string error;                   // one plain sentence naming the path
  };

  // Creates a missing (or zero-length) file, and its folders, with the schema.
  // Never throws.
  static OpenResult Open(const std::filesystem::path& path);

  // $XDG_DATA_HOME/quickfive/profile.sqlite, else
  // $HOME/.local/share/quickfive/profile.sqlite.
  static std::filesystem::path DefaultPath();

  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  int32_t GetInt(std::string_view key, int32_t fallback = 0) override;
  std::string GetString(std::string_view key, std::string_view fallback = {}) override;
  void SetInt(std::string_view key, int32_t value) override;
  void SetString(std::string_view key, std::string_view value) override;

  // Told about writes that could not be saved (disk full, file removed, ...).
  // The value is still kept for this session. Without a handler the message
  // goes to stderr, so a lost save is never silent.
  void SetErrorHandler(std::function<void(const std::string&)> handler);

  const std::filesystem::path& path() const { return path_; }

 private:
  struct DbCloser {
    void operator()(sqlite3* db) const;
  };
  struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const;
  };
  using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
  using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

  SqliteStore(std::filesystem::path path, DbPtr db, StmtPtr upsert);

  void Save(std::string_view key);
  // Writes the session value of key; returns the cause when it fails.
  std::string Write(const std::string& key);
  void Report(const std::string& message);

  std::filesystem::path path_;
  DbPtr db_;
  StmtPtr upsert_;  // declared after db_: finalized before the close
  MemoryStore values_;
  // Keys whose latest value is only in memory; retried on the next write
  // that succeeds, since a full disk may have been cleared meanwhile.
  std::set<std::string, std::less<>> unsaved_;
  std::function<void(const std::string&)> on_error_;
};

}  // namespace qf
