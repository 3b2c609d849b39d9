#include "platform/sqlite/sqlite_store.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace qf {
namespace {

namespace fs = std::filesystem;

constexpr int kSchemaVersion = 1;
// Long enough to ride out a tool reading the file, short enough not to freeze
// the game when a second copy holds it.
constexpr int kBusyTimeoutMs = 500;

constexpr const char* kCreateTable =
    "CREATE TABLE prefs("
    "key TEXT PRIMARY KEY NOT NULL, "
    "int_value INTEGER, "
    "text_value TEXT, "
    "CHECK ((int_value IS NULL) <> (text_value IS NULL)))";

// ON CONFLICT(key) rather than INSERT OR REPLACE: it fails to prepare when key
// is not unique, so a look-alike table is refused instead of filled with
// duplicates.
constexpr const char* kUpsert =
    "INSERT INTO prefs(key, int_value, text_value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET int_value = excluded.int_value, "
    "text_value = excluded.text_value";

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

std::string Sentence(const fs::path& path, const std::string& what, const std::string& cause,
                     bool untouched) {
  return "the profile database " + Quoted(path) + " " + what + " (" + cause + ")" +
         (untouched ? "; it was left untouched" : "");
}

std::string Damaged(const fs::path& path, const std::string& cause) {
  return Sentence(path, "is damaged or is not a Quick Five profile", cause, true);
}

// sqlite's own wording is for programmers; say the common ones plainly.
std::string Cause(sqlite3* db, int rc) {
  if (rc == SQLITE_READONLY_DBMOVED) return "the file was moved or deleted while the game was running";
  switch (rc & 0xff) {
    case SQLITE_FULL:
      return "the disk is full";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "another program is using it";
    default:
      break;
  }
  return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

struct Finalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, Finalize>;

Stmt Prepare(sqlite3* db, const char* sql, int* rc) {
  sqlite3_stmt* s = nullptr;
  *rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  return Stmt(s);
}

// Runs one fixed statement to its end; returns the cause when it fails.
std::optional<std::string> Run(sqlite3* db, const char* sql) {
  int rc = 0;
  Stmt s = Prepare(db, sql, &rc);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE) return std::nullopt;
  }
  return Cause(db, sqlite3_extended_errcode(db));
}

// One-value pragma or query, as an integer.
std::optional<int64_t> QueryInt(sqlite3* db, const char* sql, std::string* cause) {
  int rc = 0;
  Stmt s = Prepare(db, sql, &rc);
  if (rc == SQLITE_OK) rc = sqlite3_step(s.get());
  if (rc != SQLITE_ROW) {
    *cause = Cause(db, sqlite3_extended_errcode(db));
    return std::nullopt;
  }
  return sqlite3_column_int64(s.get(), 0);
}

std::string ColumnText(sqlite3_stmt* s, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, col))) : std::string();
}

enum class Verdict { kOurs, kEmpty, kRefused, kBusy };

// Reads only: a file that is refused here has not been written to.
Verdict Examine(sqlite3* db, std::string* cause) {
  {
    int rc = 0;
    Stmt check = Prepare(db, "PRAGMA quick_check(1)", &rc);
    if (rc == SQLITE_OK) rc = sqlite3_step(check.get());
    if (rc != SQLITE_ROW) {
      int code = sqlite3_extended_errcode(db);
      *cause = Cause(db, code);
      return (code & 0xff) == SQLITE_BUSY ? Verdict::kBusy : Verdict::kRefused;
    }
    std::string result = ColumnText(check.get(), 0);
    if (result != "ok") {
      // Keep it one line: drop sqlite's "*** in database main ***" banner.
      if (auto nl = result.rfind('\n'); nl != std::string::npos) result.erase(0, nl + 1);
      *cause = "the integrity check found: " + result;
      return Verdict::kRefused;
    }
  }
  auto version = QueryInt(db, "PRAGMA user_version", cause);
  auto objects = version ? QueryInt(db, "SELECT count(*) FROM sqlite_master", cause) : std::nullopt;
  if (!objects) return Verdict::kRefused;
  if (*version == 0 && *objects == 0) return Verdict::kEmpty;
  if (*version == 0) {
    *cause = "it holds other tables and no Quick Five settings";
    return Verdict::kRefused;
  }
  if (*version != kSchemaVersion) {
    *cause = "it has schema version " + std::to_string(*version) + ", and this game reads version " +
             std::to_string(kSchemaVersion);
    return Verdict::kRefused;
  }

  int rc = 0;
  Stmt info = Prepare(db, "SELECT name FROM pragma_table_info('prefs')", &rc);
  std::vector<std::string> columns;
  while (rc == SQLITE_OK && sqlite3_step(info.get()) == SQLITE_ROW) {
    columns.push_back(ColumnText(info.get(), 0));
  }
  if (columns.empty()) {
    *cause = "it has no prefs table";
    return Verdict::kRefused;
  }
  for (const char* want : {"key", "int_value", "text_value"}) {
    bool found = false;
    for (const auto& c : columns) found = found || sqlite3_stricmp(c.c_str(), want) == 0;
    if (!found) {
      *cause = std::string("its prefs table has no ") + want + " column";
      return Verdict::kRefused;
    }
  }
  return Verdict::kOurs;
}

}  // namespace

void SqliteStore::DbCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void SqliteStore::StmtFinalizer::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

SqliteStore::SqliteStore(fs::path path, DbPtr db, StmtPtr upsert)
    : path_(std::move(path)), db_(std::move(db)), upsert_(std::move(upsert)) {}

SqliteStore::~SqliteStore() = default;

SqliteStore::OpenResult SqliteStore::Open(const fs::path& path) try {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  const bool missing = status.type() == fs::file_type::not_found;
  if (missing) {
    ec.clear();  // status() reports the missing file itself as an error
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    if (ec) return {nullptr, Sentence(path, "could not be created", ec.message(), false)};
  } else if (ec) {
    return {nullptr, Sentence(path, "cannot be reached", ec.message(), true)};
  } else if (status.type() != fs::file_type::regular) {
    return {nullptr, Sentence(path, "cannot be used", "it is not a regular file", true)};
  }

  // No SQLITE_OPEN_CREATE for an existing file: if it vanishes meanwhile we
  // fail rather than quietly start a blank profile.
  const int flags = SQLITE_OPEN_READWRITE | (missing ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_EXRESCODE;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  DbPtr db(raw);
  if (rc != SQLITE_OK) {
    const std::string cause = Cause(db.get(), rc);
    return {nullptr, missing ? Sentence(path, "could not be created", cause, false)
                             : Sentence(path, "cannot be opened", cause, true)};
  }
  // sqlite falls back to read-only when it may not write; saves would then
  // fail all session long, so refuse now.
  if (sqlite3_db_readonly(db.get(), "main") == 1) {
    return {nullptr, Sentence(path, "cannot be opened for writing", "the game may not write to it", true)};
  }
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

  std::string cause;
  const Verdict verdict = Examine(db.get(), &cause);
  if (verdict == Verdict::kRefused) return {nullptr, Damaged(path, cause)};
  if (verdict == Verdict::kBusy) return {nullptr, Sentence(path, "cannot be opened", cause, true)};

  // FULL syncs the journal and the file on every commit: a written value is
  // on the disk before the setter returns.
  if (auto err = Run(db.get(), "PRAGMA synchronous = FULL")) {
    return {nullptr, Sentence(path, "cannot be opened", *err, true)};
  }
  if (verdict == Verdict::kEmpty) {
    for (const char* sql : {"BEGIN IMMEDIATE", kCreateTable, "PRAGMA user_version = 1", "COMMIT"}) {
      if (auto err = Run(db.get(), sql)) {
        Run(db.get(), "ROLLBACK");
        return {nullptr, Sentence(path, "could not be set up", *err, false)};
      }
    }
  }

  Stmt upsert = Prepare(db.get(), kUpsert, &rc);
  if (rc != SQLITE_OK) {
    return {nullptr,
            Damaged(path, "its prefs table cannot be used: " + std::string(sqlite3_errmsg(db.get())))};
  }

  MemoryStore values;
  Stmt select = Prepare(db.get(), "SELECT key, int_value, text_value FROM prefs", &rc);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
      const std::string key = ColumnText(select.get(), 0);
      // A tool may have stored anything; keep only what reads as our types.
      if (sqlite3_column_type(select.get(), 1) == SQLITE_INTEGER) {
        const int64_t v = sqlite3_column_int64(select.get(), 1);
        if (v >= INT32_MIN && v <= INT32_MAX) values.SetInt(key, static_cast<int32_t>(v));
      } else if (sqlite3_column_type(select.get(), 2) != SQLITE_NULL) {
        values.SetString(key, ColumnText(select.get(), 2));
      }
    }
  }
  if (rc != SQLITE_DONE) {
    return {nullptr, Damaged(path, Cause(db.get(), sqlite3_extended_errcode(db.get())))};
  }
  select.reset();

  std::unique_ptr<SqliteStore> store(new SqliteStore(path, std::move(db), StmtPtr(upsert.release())));
  store->values_ = std::move(values);
  return {std::move(store), {}};
} catch (const std::exception& e) {
  return {nullptr, Sentence(path, "cannot be opened", e.what(), false)};
}

fs::path SqliteStore::DefaultPath() {
  auto env = [](const char* name) -> std::string {
    const char* v = std::getenv(name);
    return v ? v : "";
  };
  fs::path base;
  // The XDG rules say a relative value is to be ignored.
  if (const std::string xdg = env("XDG_DATA_HOME"); !xdg.empty() && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    std::string home = env("HOME");
    if (home.empty()) {
      if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    base = fs::path(home) / ".local" / "share";
  }
  return base / "quickfive" / "profile.sqlite";
}

int32_t SqliteStore::GetInt(std::string_view key, int32_t fallback) { return values_.GetInt(key, fallback); }

std::string SqliteStore::GetString(std::string_view key, std::string_view fallback) {
  return values_.GetString(key, fallback);
}

void SqliteStore::SetInt(std::string_view key, int32_t value) {
  values_.SetInt(key, value);
  Save(key);
}

void SqliteStore::SetString(std::string_view key, std::string_view value) {
  values_.SetString(key, value);
  Save(key);
}

void SqliteStore::SetErrorHandler(std::function<void(const std::string&)> handler) {
  on_error_ = std::move(handler);
}

void SqliteStore::Save(std::string_view key) {
  std::string k(key);
  if (std::string cause = Write(k); !cause.empty()) {
    unsaved_.insert(k);
    Report("could not save \"" + k + "\" to the profile database " + Quoted(path_) + " (" + cause +
           "); the value is kept until the game closes");
    return;
  }
  unsaved_.erase(k);
  for (auto it = unsaved_.begin(); it != unsaved_.end();) {
    it = Write(*it).empty() ? unsaved_.erase(it) : std::next(it);
  }
}

std::string SqliteStore::Write(const std::string& key) {
  const MemoryStore::Value* v = values_.Find(key);
  if (!v) return {};
  sqlite3_stmt* s = upsert_.get();
  // SQLITE_STATIC is safe: the bindings are cleared before the data goes.
  sqlite3_bind_text64(s, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (const auto* i = std::get_if<int32_t>(v)) {
    sqlite3_bind_int(s, 2, *i);
    sqlite3_bind_null(s, 3);
  } else {
    const std::string& text = std::get<std::string>(*v);
    sqlite3_bind_null(s, 2);
    // text.data() is never null, so an empty text is stored as '' and not NULL.
    sqlite3_bind_text64(s, 3, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  }
  // A single statement outside BEGIN is its own transaction, committed (and
  // synced) when step returns.
  const int rc = sqlite3_step(s);
  std::string cause = rc == SQLITE_DONE ? "" : Cause(db_.get(), sqlite3_extended_errcode(db_.get()));
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  if (!cause.empty() && !sqlite3_get_autocommit(db_.get())) Run(db_.get(), "ROLLBACK");
  return cause;
}

void SqliteStore::Report(const std::string& message) {
  if (on_error_) {
    on_error_(message);
  } else {
    std::fprintf(stderr, "quickfive: %s\n", message.c_str());
  }
}

}  // namespace qf
