#include "platform/sqlite/sqlite_store.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>

namespace qf {
namespace {

namespace fs = std::filesystem;

constexpr int kSchemaVersion = 1;

constexpr const char* kCreateTable =
    "CREATE TABLE prefs("
    "key TEXT PRIMARY KEY NOT NULL, "
    "int_value INTEGER, "
    "text_value TEXT, "
    "CHECK ((int_value IS NULL) <> (text_value IS NULL)))";
// The layout as the outside contract states it, which a tool may have made.
constexpr const char* kContractTable =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, int_value INTEGER, text_value TEXT)";

constexpr const char* kUpsert =
    "INSERT INTO prefs(key, int_value, text_value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET int_value = excluded.int_value, "
    "text_value = excluded.text_value";

// The columns every row check reads, in this order.
constexpr const char* kRowColumns =
    "SELECT key, typeof(key), int_value, typeof(int_value), text_value, typeof(text_value) FROM prefs";

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// A key from the file may be anything a tool stored: keep messages one short line.
std::string QuotedKey(std::string_view key) {
  constexpr std::size_t kMax = 40;
  std::string shown;
  for (char c : key.substr(0, kMax)) shown += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
  return "\"" + shown + (key.size() > kMax ? "...\"" : "\"");
}

std::string Sentence(const fs::path& path, const std::string& what, const std::string& cause, bool untouched) {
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
    case SQLITE_READONLY:
      return "the game may not write to it";
    case SQLITE_CANTOPEN:
      return "the game may not write next to it; is its folder read-only?";
    default:
      break;
  }
  return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

std::string LastCause(sqlite3* db) { return Cause(db, sqlite3_extended_errcode(db)); }

struct Finalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, Finalize>;

Stmt Prepare(sqlite3* db, const std::string& sql, int* rc) {
  sqlite3_stmt* s = nullptr;
  *rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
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
  return LastCause(db);
}

void RollBack(sqlite3* db) {
  if (!sqlite3_get_autocommit(db)) Run(db, "ROLLBACK");
}

std::string ColumnText(sqlite3_stmt* s, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, col))) : std::string();
}

// Each row of the query as its columns' texts; nothing when it fails.
std::optional<std::vector<std::vector<std::string>>> Rows(sqlite3* db, const std::string& sql, std::string* cause) {
  int rc = 0;
  Stmt s = Prepare(db, sql, &rc);
  std::vector<std::vector<std::string>> rows;
  while (rc == SQLITE_OK && (rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    auto& row = rows.emplace_back();
    for (int c = 0; c < sqlite3_column_count(s.get()); ++c) row.push_back(ColumnText(s.get(), c));
    rc = SQLITE_OK;
  }
  if (rc != SQLITE_DONE) {
    *cause = LastCause(db);
    return std::nullopt;
  }
  return rows;
}

// What a row of kRowColumns holds, or why it cannot be one of our values.
struct RowValue {
  std::string key;
  std::optional<StoredValue> value;
  std::string fault;
};

RowValue ReadRow(sqlite3_stmt* s) {
  RowValue row{ColumnText(s, 0), std::nullopt, {}};
  const std::string keyType = ColumnText(s, 1), intType = ColumnText(s, 3), textType = ColumnText(s, 5);
  const bool hasInt = intType != "null", hasText = textType != "null";
  if (keyType != "text") {
    row.fault = "a key stored as " + keyType + ", not as text";
  } else if (hasInt == hasText) {
    row.fault = std::string("the value of ") + QuotedKey(row.key) +
                (hasInt ? " is stored both as an integer and as a text" : " is missing");
  } else if (hasText && textType != "text") {
    row.fault = "the text of " + QuotedKey(row.key) + " is stored as " + textType;
  } else if (hasText) {
    row.value = ColumnText(s, 4);
  } else if (intType != "integer") {
    row.fault = "the integer of " + QuotedKey(row.key) + " is stored as " + intType + " (" + ColumnText(s, 2) + ")";
  } else if (const sqlite3_int64 v = sqlite3_column_int64(s, 2); v < INT32_MIN || v > INT32_MAX) {
    row.fault = "the integer of " + QuotedKey(row.key) + " (" + std::to_string(v) + ") is out of the 32-bit range";
  } else {
    row.value = static_cast<std::int32_t>(v);
  }
  return row;
}

// Lower case, no spaces: the same table whatever a tool's spelling of the SQL.
std::string Normalized(std::string_view sql) {
  std::string out;
  for (char c : sql)
    if (!std::isspace(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

enum class Verdict { kOurs, kEmpty, kRefused, kBusy };

// The prefs table exactly as the contract has it: a different type, key rule
// or constraint (a CHECK, a collation, a default, a trigger, a unique index)
// changes what reads and writes do, so it is not ours.
std::optional<std::string> PrefsShapeFault(sqlite3* db) {
  std::string cause;
  auto table = Rows(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'prefs'", &cause);
  if (!table) return cause;
  if (table->empty()) return "it has no prefs table";
  const std::string sql = Normalized(table->front().front());
  if (sql != Normalized(kCreateTable) && sql != Normalized(kContractTable)) {
    return "its prefs table is not laid out as prefs(key TEXT PRIMARY KEY NOT NULL, int_value INTEGER, "
           "text_value TEXT)";
  }
  auto others = Rows(db,
                     "SELECT type, name FROM sqlite_master WHERE tbl_name = 'prefs' AND type <> 'table' "
                     "AND NOT (type = 'index' AND name = 'sqlite_autoindex_prefs_1')",
                     &cause);
  if (!others) return cause;
  if (!others->empty())
    return "its prefs table has a " + others->front()[0] + " of another program (\"" + others->front()[1] + "\")";
  return std::nullopt;
}

// Why a well-formed row still cannot be what the game keeps under its key.
std::string TypeFault(const RowValue& row, const SqliteStoreOptions& options) {
  const bool isText = std::holds_alternative<std::string>(*row.value);
  if (isText && options.intKeys.contains(row.key))
    return QuotedKey(row.key) + " holds a text (" + QuotedKey(std::get<std::string>(*row.value)) +
           "), and the game keeps it as an integer";
  if (!isText && options.textKeys.contains(row.key))
    return QuotedKey(row.key) + " holds an integer (" + std::to_string(std::get<std::int32_t>(*row.value)) +
           "), and the game keeps it as a text";
  return {};
}

// Reads only: a file that is refused here has not been written to.
Verdict Examine(sqlite3* db, const SqliteStoreOptions& options, std::string* cause) {
  {
    // The whole check, not the quick one: only it compares the key index with
    // the rows, and a profile is a few pages.
    int rc = 0;
    Stmt check = Prepare(db, "PRAGMA integrity_check(1)", &rc);
    if (rc == SQLITE_OK) rc = sqlite3_step(check.get());
    if (rc != SQLITE_ROW) {
      const int code = sqlite3_extended_errcode(db);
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
  auto version = Rows(db, "PRAGMA user_version", cause);
  auto objects = version ? Rows(db, "SELECT count(*) FROM sqlite_master", cause) : std::nullopt;
  if (!objects) return Verdict::kRefused;
  const std::string v = version->front().front();
  if (v == "0" && objects->front().front() == "0") return Verdict::kEmpty;
  if (v == "0") {
    *cause = "it holds other tables and no Quick Five settings";
    return Verdict::kRefused;
  }
  if (v != std::to_string(kSchemaVersion)) {
    *cause = "it has schema version " + v + ", and this game reads version " + std::to_string(kSchemaVersion);
    return Verdict::kRefused;
  }
  if (auto fault = PrefsShapeFault(db)) {
    *cause = *fault;
    return Verdict::kRefused;
  }
  int rc = 0;
  Stmt rows = Prepare(db, kRowColumns, &rc);
  while (rc == SQLITE_OK && (rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
    RowValue row = ReadRow(rows.get());
    if (row.fault.empty()) row.fault = TypeFault(row, options);
    if (!row.fault.empty()) {
      *cause = row.fault;
      return Verdict::kRefused;
    }
    rc = SQLITE_OK;
  }
  if (rc != SQLITE_DONE) {
    *cause = LastCause(db);
    return Verdict::kRefused;
  }
  return Verdict::kOurs;
}

}  // namespace

void SqliteStore::DbCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

SqliteStore::SqliteStore(fs::path path, DbPtr db, const SqliteStoreOptions& options)
    : path_(std::move(path)),
      db_(std::move(db)),
      stopWaiting_(options.stopWaiting),
      keep_(options.keep),
      self_(std::make_shared<SqliteStore*>(this)) {
  sqlite3_busy_handler(db_.get(), &SqliteStore::OnBusy, this);
}

void SqliteStore::Keep(std::vector<std::pair<std::string, StoredValue>> committed) {
  if (!keep_) {
    for (const auto& [key, value] : committed) Saved(key, value);  // only now is it on disk
    return;
  }
  const std::uint64_t commit = ++commits_;
  for (auto& value : committed) unkept_.push_back({commit, std::move(value)});
  keep_([self = std::weak_ptr<SqliteStore*>(self_), commit](const std::string& failure) {
    const std::shared_ptr<SqliteStore*> alive = self.lock();
    if (!alive) return;
    SqliteStore& store = **alive;
    if (!failure.empty()) {
      store.Report("could not keep the profile database " + Quoted(store.path_) + " (" + failure +
                   "); it will be tried again at the next save");
      return;
    }
    // Kept up to this commit: told in the order they were saved.
    std::vector<std::pair<std::string, StoredValue>> kept;
    std::erase_if(store.unkept_, [&](auto& entry) {
      if (entry.first > commit) return false;
      kept.push_back(std::move(entry.second));
      return true;
    });
    for (const auto& [key, value] : kept) store.Saved(key, value);
  });
}

SqliteStore::~SqliteStore() {
  if (closed_) return;  // what is pending was reported as not saved: it stays so
  // The owner may be half gone by now: try once more, but tell no one.
  on_error_ = [](const std::string&) {};
  stopWaiting_ = nullptr;
  SaveAllPending();
}

int SqliteStore::OnBusy(void* self, int waitsSoFar) {
  constexpr int kStepMs = 20;
  const auto* store = static_cast<const SqliteStore*>(self);
  if (waitsSoFar * kStepMs >= kBusyTimeoutMs) return 0;
  if (store->stopWaiting_ && store->stopWaiting_()) return 0;
  sqlite3_sleep(kStepMs);
  return 1;
}

SqliteStore::OpenResult SqliteStore::Open(const fs::path& given, const SqliteStoreOptions& options) try {
  if (given.empty()) return {nullptr, "the profile database path is empty; give a file path"};
  // An absolute path is never read as a URI or as the in-memory name.
  const fs::path path = fs::absolute(given);
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(path, ec)) && !fs::exists(path, ec)) {
    const fs::path target = fs::read_symlink(path, ec);
    return {nullptr,
            Sentence(path, "cannot be used", "it is a link to " + Quoted(target) + ", which does not exist", true)};
  }
  const fs::file_status status = fs::status(path, ec);
  const bool missing = status.type() == fs::file_type::not_found;
  if (missing) {
    ec.clear();  // status() reports the missing file itself as an error
    fs::create_directories(path.parent_path(), ec);
    if (ec) return {nullptr, Sentence(path, "could not be created", ec.message(), false)};
  } else if (ec) {
    return {nullptr, Sentence(path, "cannot be reached", ec.message(), true)};
  } else if (status.type() != fs::file_type::regular) {
    return {nullptr, Sentence(path, "cannot be used", "it is not a regular file", true)};
  } else if (access(path.c_str(), R_OK) != 0) {
    return {nullptr, Sentence(path, "cannot be opened", "the game may not read it", true)};
  }
  // Each write makes a journal next to the file: a folder the game may not
  // write to would let it play and then lose every save.
  if (access(path.parent_path().c_str(), W_OK | X_OK) != 0) {
    return {nullptr, Sentence(path, missing ? "could not be created" : "cannot be written",
                              "the game may not write to its folder " + Quoted(path.parent_path()), !missing)};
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
  auto store = std::unique_ptr<SqliteStore>(new SqliteStore(path, std::move(db), options));
  sqlite3* opened = store->db_.get();

  std::string cause;
  const Verdict verdict = Examine(opened, options, &cause);
  if (verdict == Verdict::kRefused) return {nullptr, Damaged(path, cause)};
  if (verdict == Verdict::kBusy) return {nullptr, Sentence(path, "cannot be opened", cause, true)};

  // FULL syncs the journal and the file on every commit: a written value is
  // on the disk before the setter returns.
  if (auto err = Run(opened, "PRAGMA synchronous = FULL")) {
    return {nullptr, Sentence(path, "cannot be opened", *err, true)};
  }
  if (verdict == Verdict::kEmpty) {
    for (const char* sql : {"BEGIN IMMEDIATE", kCreateTable, "PRAGMA user_version = 1", "COMMIT"}) {
      if (auto err = Run(opened, sql)) {
        RollBack(opened);
        return {nullptr, Sentence(path, "could not be set up", *err, false)};
      }
    }
  }
  return {std::move(store), {}};
} catch (const std::exception& e) {
  return {nullptr, Sentence(given, "cannot be opened", e.what(), false)};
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

SqliteStore::Read SqliteStore::ReadFile(std::string_view key) {
  int rc = 0;
  Stmt s = Prepare(db_.get(), std::string(kRowColumns) + " WHERE key = ?1", &rc);
  if (rc != SQLITE_OK) return {std::nullopt, LastCause(db_.get())};
  sqlite3_bind_text64(s.get(), 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
  rc = sqlite3_step(s.get());
  if (rc == SQLITE_DONE) return {};
  if (rc != SQLITE_ROW) return {std::nullopt, LastCause(db_.get())};
  RowValue row = ReadRow(s.get());
  if (!row.fault.empty()) return {std::nullopt, row.fault};
  return {std::move(row.value), {}};
}

std::optional<StoredValue> SqliteStore::Current(std::string_view key) {
  Read read = ReadFile(key);
  if (read.error.empty()) {
    lastSeen_.insert_or_assign(std::string(key), std::move(read.value));
  } else {
    Report("could not read " + QuotedKey(key) + " from the profile database " + Quoted(path_) + " (" + read.error +
           "); the last value seen is used");
  }
  return Seen(key);
}

std::optional<StoredValue> SqliteStore::Seen(std::string_view key) const {
  if (pending_.empty()) {
    auto seen = lastSeen_.find(key);
    return seen == lastSeen_.end() ? std::nullopt : seen->second;
  }
  Values values;
  for (const auto& [k, v] : lastSeen_)
    if (v) values.emplace(k, *v);
  for (const Pending& p : pending_)
    for (auto& [k, v] : p.change(values)) values.insert_or_assign(k, std::move(v));
  auto it = values.find(key);
  return it == values.end() ? std::nullopt : std::optional<StoredValue>(it->second);
}

std::int32_t SqliteStore::GetInt(std::string_view key, std::int32_t fallback) {
  const std::optional<StoredValue> v = Current(key);
  const std::int32_t* i = v ? std::get_if<std::int32_t>(&*v) : nullptr;
  return i ? *i : fallback;
}

std::string SqliteStore::GetString(std::string_view key, std::string_view fallback) {
  const std::optional<StoredValue> v = Current(key);
  const std::string* s = v ? std::get_if<std::string>(&*v) : nullptr;
  return s ? *s : std::string(fallback);
}

void SqliteStore::SetInt(std::string_view key, std::int32_t value) {
  Apply({std::string(key)}, [k = std::string(key), value](const Values&) { return Values{{k, value}}; });
}

void SqliteStore::SetString(std::string_view key, std::string_view value) {
  Apply({std::string(key)}, [k = std::string(key), text = std::string(value)](const Values&) {
    return Values{{k, text}};
  });
}

std::optional<std::vector<std::int32_t>> SqliteStore::UpdateInts(const std::vector<std::string>& keys,
                                                                 std::int32_t fallback, const IntsChange& change) {
  // The change may run again later, against the file as it is then (a retry
  // after a failed save); its latest decision is the one reported.
  auto decided = std::make_shared<std::optional<std::vector<std::int32_t>>>();
  Apply(keys, [keys, fallback, change, decided](const Values& current) {
    std::vector<std::int32_t> ints;
    for (const std::string& k : keys) {
      auto it = current.find(k);
      const std::int32_t* i = it == current.end() ? nullptr : std::get_if<std::int32_t>(&it->second);
      ints.push_back(i ? *i : fallback);
    }
    *decided = change(ints);
    Values out;
    if (*decided)
      for (std::size_t i = 0; i < keys.size() && i < (*decided)->size(); ++i)
        out.insert_or_assign(keys[i], (**decided)[i]);
    return out;
  });
  return *decided;
}

void SqliteStore::Apply(std::vector<std::string> keys, Change change) {
  const std::string named = keys.empty() ? std::string() : keys.front();
  pending_.push_back({std::move(keys), std::move(change)});
  if (std::string cause = SaveAllPending(); !cause.empty()) {
    Seen(named);  // the changes decide on the last values seen, as this session's reads will
    Report("could not save " + QuotedKey(named) + " to the profile database " + Quoted(path_) + " (" + cause +
           "); it will be tried again at the next save and when the game closes");
  }
}

std::string SqliteStore::SaveAllPending() {
  if (pending_.empty()) return {};
  sqlite3* db = db_.get();
  auto fail = [&](std::string cause) {
    RollBack(db);
    pendingCause_ = cause;
    return cause;
  };
  if (auto err = Run(db, "BEGIN IMMEDIATE")) return fail(*err);
  // Each key the changes read, as the file holds it now.
  Values current;
  std::set<std::string, std::less<>> read;
  for (const Pending& p : pending_)
    for (const std::string& key : p.keys) {
      if (!read.insert(key).second) continue;
      Read r = ReadFile(key);
      if (!r.error.empty()) return fail(r.error);
      if (r.value) current.emplace(key, std::move(*r.value));
    }
  // The keys in the order they were first written.
  std::vector<std::string> order;
  Values written;
  for (const Pending& p : pending_)
    for (auto& [k, v] : p.change(current)) {
      if (!written.contains(k)) order.push_back(k);
      written.insert_or_assign(k, v);
      current.insert_or_assign(k, std::move(v));
    }
  for (const std::string& key : order) {
    int rc = 0;
    Stmt s = Prepare(db, kUpsert, &rc);
    if (rc != SQLITE_OK) return fail(LastCause(db));
    sqlite3_bind_text64(s.get(), 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    const StoredValue& next = written.find(key)->second;
    if (const auto* i = std::get_if<std::int32_t>(&next)) {
      sqlite3_bind_int(s.get(), 2, *i);
      sqlite3_bind_null(s.get(), 3);
    } else {
      const std::string& text = std::get<std::string>(next);
      sqlite3_bind_null(s.get(), 2);
      // text.data() is never null, so an empty text is stored as '' and not NULL.
      sqlite3_bind_text64(s.get(), 3, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    if (sqlite3_step(s.get()) != SQLITE_DONE) return fail(LastCause(db));
  }
  if (auto err = Run(db, "COMMIT")) return fail(*err);
  pending_.clear();
  pendingCause_.clear();
  for (const std::string& key : read) {
    auto it = current.find(key);
    lastSeen_.insert_or_assign(key, it == current.end() ? std::nullopt : std::optional<StoredValue>(it->second));
  }
  std::vector<std::pair<std::string, StoredValue>> committed;
  for (const std::string& key : order) committed.push_back({key, written.find(key)->second});
  Keep(std::move(committed));
  return {};
}

std::optional<std::string> SqliteStore::Close() {
  SaveAllPending();
  closed_ = true;
  if (pending_.empty()) return std::nullopt;
  std::string list;
  for (const std::string& k : UnsavedKeys()) list += (list.empty() ? "" : ", ") + QuotedKey(k);
  return "changes not saved to the profile database " + Quoted(path_) + ": " + list + " (" + pendingCause_ + ")";
}

std::vector<std::string> SqliteStore::UnsavedKeys() const {
  std::set<std::string, std::less<>> keys;
  for (const Pending& p : pending_) keys.insert(p.keys.begin(), p.keys.end());
  for (const auto& entry : unkept_) keys.insert(entry.second.first);
  return {keys.begin(), keys.end()};
}

void SqliteStore::SetErrorHandler(std::function<void(const std::string&)> handler) { on_error_ = std::move(handler); }

void SqliteStore::Report(const std::string& message) {
  if (message == lastReport_) return;
  lastReport_ = message;
  if (on_error_) {
    on_error_(message);
  } else {
    std::fprintf(stderr, "quickfive: %s\n", message.c_str());
  }
}

}  // namespace qf
