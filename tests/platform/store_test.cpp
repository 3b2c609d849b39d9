/*
 * Checks that the in-memory and the SQLite key-value stores keep the same promises, and that the
 * SQLite one treats its file with care. The parameterized StoreContract tests write through the
 * KeyValueStore interface and repeat their checks after a reopen. The SQLite tests put a second,
 * plain connection beside the store, to see what is on disk, to hold locks or to alter the table
 * under it. Refused files are built case by case from a table, opened with known key types and
 * compared byte for byte afterwards. Fixtures own a temporary folder that is declared before the
 * store using it, so the store closes first.
 */
#include "platform/store.h"

#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/sqlite/sqlite_store.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

// A folder of its own for one test, removed with all its contents when the object goes. Fixtures
// declare it as their first member: members are destroyed in reverse order, so files inside are
// closed before the folder is deleted.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "qf_store_XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs the string's writable buffer; path_ takes
    // the finished name only afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    // The error_code overload reports a failed removal instead of throwing, since an exception
    // leaving a destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // A copy would delete the folder while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Gives the whole file as raw bytes. A file that cannot be opened gives an empty string, so a
// caller comparing two reads must first make sure that the earlier one was not empty.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
  // The stream is a temporary, closed at the end of this statement, so the bytes have been handed
  // to the file before the caller opens it again. Empty input leaves a zero-length file.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A second, plain connection: checks what is really on disk, apart from the
// store's session copy.
class RawDb {
 public:
  explicit RawDb(const fs::path& p) {
    if (sqlite3_open_v2(p.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      throw std::runtime_error("cannot open " + p.string());
    }
  }
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  // Hands back SQLite's result code instead of throwing, so that a test can expect a failure such
  // as SQLITE_CONSTRAINT. Several statements separated by semicolons run in order up to the first
  // that fails.
  int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

  // Each row's columns joined with '|', NULL spelled out.
  std::vector<std::string> Rows(const char* sql) {
    std::vector<std::string> rows;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db_));
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(s); ++c) {
        // SQLite gives a null pointer for NULL but a valid pointer to no characters for an empty
        // text. The two therefore look different in the result: NULL becomes the word, '' becomes
        // nothing.
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        row += (c ? "|" : "") + std::string(t ? t : "NULL");
      }
      rows.push_back(row);
    }
    // A statement left open could keep its read lock, which would stand in the way of the store's
    // next write, and would make sqlite3_close refuse to close the connection.
    sqlite3_finalize(s);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Turns the error that Open hands back beside a null store into an exception, for tests that need
// a working store and have nothing to say about a failed open.
std::unique_ptr<SqliteStore> OpenOrThrow(const fs::path& p) {
  auto r = SqliteStore::Open(p);
  if (!r.store) throw std::runtime_error("open failed: " + r.error);
  return std::move(r.store);
}

// ---- Both stores, through the interface ----

enum class StoreKind { kMemory, kSqlite };
// GoogleTest finds this by argument type; the suite below also uses its text as the suffix of the
// test names, so it must stay a valid identifier.
void PrintTo(StoreKind kind, std::ostream* out) { *out << (kind == StoreKind::kMemory ? "Memory" : "Sqlite"); }

// Runs each test of the suite once per store kind. The tests hold the store only as a
// KeyValueStore, so they can rely on nothing that just one of the two offers.
class StoreContract : public testing::TestWithParam<StoreKind> {
 protected:
  // Each check runs on the live store and again after a reopen, so what is
  // written to disk is held to the same rules as the session copy.
  void InSessionAndAfterReopen(const std::function<void(KeyValueStore&)>& check) {
    {
      SCOPED_TRACE("in session");
      check(*store_);
    }
    if (GetParam() == StoreKind::kSqlite) {
      // The old store is destroyed first. With the assignment alone, the new one would be opened
      // while the old one still had the file open, and would not show what a closed store leaves
      // behind.
      store_.reset();
      store_ = OpenOrThrow(file_);
    }
    SCOPED_TRACE("after reopen");
    // The memory store has no file to come back from, so for it this is a second run on the same
    // object; a check must therefore not change what it reads.
    check(*store_);
  }
  // Called from the initializer of store_, so it may use only members declared above that one.
  std::unique_ptr<KeyValueStore> Make() {
    if (GetParam() == StoreKind::kMemory) return std::make_unique<MemoryStore>();
    return OpenOrThrow(file_);
  }

  // The order of these three matters: file_ is built from dir_, and Make() reads file_.
  // Destruction runs the other way, closing the store before its folder is removed.
  TempDir dir_;
  fs::path file_ = dir_.path() / "profile.sqlite";
  std::unique_ptr<KeyValueStore> store_ = Make();
};

INSTANTIATE_TEST_SUITE_P(Stores, StoreContract, testing::Values(StoreKind::kMemory, StoreKind::kSqlite),
                         [](const auto& p) { return testing::PrintToString(p.param); });

TEST_P(StoreContract, AbsentKeyReadsTheFallback) {
  KeyValueStore& s = *this->store_;
  EXPECT_EQ(s.GetInt("coins"), 0);
  EXPECT_EQ(s.GetInt("coins", 7), 7);
  EXPECT_EQ(s.GetString("name"), "");
  EXPECT_EQ(s.GetString("name", "Player"), "Player");
}

TEST_P(StoreContract, IntsAndTextsRoundTrip) {
  // Both ends of the 32-bit range and the values around zero, where a wrong width or a mix-up of
  // zero with absence would show.
  const std::vector<int32_t> ints = {INT32_MIN, -1, 0, 1, INT32_MAX};
  // Multi-byte characters, quotes with SQL inside, and a text longer than a 4096-byte page: each
  // must come back unchanged, which fails if values are pasted into the SQL or cut short.
  const std::vector<std::string> texts = {"Ana", "Zoë 🂡", "it's \"quoted\"; DROP TABLE prefs; --",
                                          std::string(5000, 'x')};
  KeyValueStore& s = *this->store_;
  for (size_t i = 0; i < ints.size(); ++i) s.SetInt("int" + std::to_string(i), ints[i]);
  for (size_t i = 0; i < texts.size(); ++i) s.SetString("text" + std::to_string(i), texts[i]);
  // Keys are exact: no folding of case or spaces.
  s.SetInt("Coins", 2);
  s.SetInt("coins ", 3);

  this->InSessionAndAfterReopen([&](KeyValueStore& st) {
    // The fallbacks 42 and "?" are not among the stored values, so a lost key cannot pass for a
    // kept one.
    for (size_t i = 0; i < ints.size(); ++i) EXPECT_EQ(st.GetInt("int" + std::to_string(i), 42), ints[i]);
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(st.GetString("text" + std::to_string(i), "?"), texts[i]);
    // Only "Coins" and "coins " were written; a store that folded case or trimmed spaces would
    // answer 2 or 3 here instead of the fallback.
    EXPECT_EQ(st.GetInt("coins", -1), -1);
    EXPECT_EQ(st.GetInt("Coins"), 2);
    EXPECT_EQ(st.GetInt("coins "), 3);
  });
}

TEST_P(StoreContract, ReadingAsTheOtherTypeGivesTheFallback) {
  this->store_->SetInt("coins", 5);
  this->store_->SetString("number", "42");  // a text that looks like a number is still a text
  this->InSessionAndAfterReopen([](KeyValueStore& s) {
    EXPECT_EQ(s.GetString("coins", "none"), "none");
    EXPECT_EQ(s.GetInt("number", -1), -1);
    EXPECT_EQ(s.GetInt("coins"), 5);
    EXPECT_EQ(s.GetString("number"), "42");
  });
}

TEST_P(StoreContract, WritingTheOtherTypeReplacesTheValue) {
  this->store_->SetInt("avatar", 5);
  this->store_->SetString("avatar", "five");
  this->InSessionAndAfterReopen([](KeyValueStore& s) {
    EXPECT_EQ(s.GetInt("avatar", -1), -1);
    EXPECT_EQ(s.GetString("avatar"), "five");
  });
  // Goes through store_ again rather than a reference taken earlier: the check above has replaced
  // the SQLite store, and such a reference would point to the destroyed one.
  this->store_->SetInt("avatar", 6);
  this->InSessionAndAfterReopen([](KeyValueStore& s) {
    EXPECT_EQ(s.GetInt("avatar"), 6);
    EXPECT_EQ(s.GetString("avatar", "fb"), "fb");
  });
}

// A sum outside the 32-bit range stops at its end instead of wrapping: 2147483646 + 5 gives
// 2147483647. For an absent key the sum starts from the fallback, so "fresh" becomes 10 + 3 = 13,
// and that sum is what gets stored.
TEST_P(StoreContract, AddingSaturatesAtTheEndsOfTheRange) {
  KeyValueStore& s = *this->store_;
  s.SetInt("MyCoins", INT32_MAX - 1);
  EXPECT_EQ(s.AddInt("MyCoins", 5), INT32_MAX);
  s.SetInt("debt", INT32_MIN + 1);
  EXPECT_EQ(s.AddInt("debt", -5), INT32_MIN);
  EXPECT_EQ(s.AddInt("fresh", 3, 10), 13);
  this->InSessionAndAfterReopen([](KeyValueStore& st) {
    EXPECT_EQ(st.GetInt("MyCoins"), INT32_MAX);
    EXPECT_EQ(st.GetInt("debt"), INT32_MIN);
    EXPECT_EQ(st.GetInt("fresh"), 13);
  });
}

TEST_P(StoreContract, AChangeThatDeclinesWritesNothing) {
  KeyValueStore& s = *this->store_;
  std::vector<std::string> saved;
  // The observer serves as a counter of real writes: of the three calls below only the first may
  // reach it.
  s.SetSavedObserver([&](std::string_view key, const StoredValue&) { saved.emplace_back(key); });
  EXPECT_TRUE(s.SetIntOnce("15rounds", 1));
  EXPECT_FALSE(s.SetIntOnce("15rounds", 1));
  // A change function that returns nullopt declines. The caller gets nullopt back, and the key
  // stays absent instead of being filled with the fallback 0.
  EXPECT_EQ(s.UpdateInt("FirstTime", 0, [](int32_t) { return std::nullopt; }), std::nullopt);
  EXPECT_EQ(saved, std::vector<std::string>{"15rounds"});
  this->InSessionAndAfterReopen([](KeyValueStore& st) { EXPECT_EQ(st.GetInt("FirstTime", -1), -1); });
}

TEST_P(StoreContract, EmptyTextIsAValueNotAbsence) {
  this->store_->SetString("name", "");
  // SQLite binds a null text pointer as NULL, which would leave the row without any value; the
  // store has to keep it as an empty text.
  this->store_->SetString("nick", std::string_view{});  // null data pointer
  this->InSessionAndAfterReopen([](KeyValueStore& s) {
    EXPECT_EQ(s.GetString("name", "fb"), "");
    EXPECT_EQ(s.GetString("nick", "fb"), "");
    EXPECT_EQ(s.GetInt("name", 3), 3);
  });
}

// ---- The SQLite file ----

class SqliteStoreTest : public testing::Test {
 protected:
  TempDir dir_;
  fs::path file_ = dir_.path() / "profile.sqlite";
};

TEST_F(SqliteStoreTest, CreatesTheFileAndItsFoldersWithTheSchema) {
  const fs::path nested = dir_.path() / "a" / "b" / "profile.sqlite";
  auto r = SqliteStore::Open(nested);
  ASSERT_TRUE(r.store) << r.error;
  EXPECT_EQ(r.error, "");
  // Closes the store, so that what the plain connection finds is what the store left in the file.
  r.store.reset();

  RawDb raw(nested);
  EXPECT_EQ(raw.Rows("PRAGMA user_version"), std::vector<std::string>{"1"});
  EXPECT_EQ(raw.Rows("SELECT name FROM sqlite_master WHERE type = 'table'"), std::vector<std::string>{"prefs"});
  // name|type|not null|primary key
  EXPECT_EQ(raw.Rows("SELECT name, type, \"notnull\", pk FROM pragma_table_info('prefs')"),
            (std::vector<std::string>{"key|TEXT|1|1", "int_value|INTEGER|0|0", "text_value|TEXT|0|0"}));
  // Exactly one value per row.
  EXPECT_EQ(raw.Exec("INSERT INTO prefs VALUES('both_null', NULL, NULL)"), SQLITE_CONSTRAINT);
  // Together with the insert above and the one below, this pins the rule from three sides: no
  // value and two values are refused, exactly one is accepted.
  EXPECT_EQ(raw.Exec("INSERT INTO prefs VALUES('both_set', 1, 'x')"), SQLITE_CONSTRAINT);
  EXPECT_EQ(raw.Exec("INSERT INTO prefs VALUES('ok', 1, NULL)"), SQLITE_OK);
}

// SQLite takes a file of no bytes for an empty database, so the store must set up its schema
// there, version included, rather than refuse it as foreign.
TEST_F(SqliteStoreTest, ZeroLengthFileIsANewProfile) {
  WriteBytes(file_, "");
  auto r = SqliteStore::Open(file_);
  ASSERT_TRUE(r.store) << r.error;
  r.store->SetInt("coins", 10);
  r.store.reset();
  EXPECT_EQ(OpenOrThrow(file_)->GetInt("coins"), 10);
  EXPECT_EQ(RawDb(file_).Rows("PRAGMA user_version"), std::vector<std::string>{"1"});
}

// Nothing is held back for a later commit or for the destructor: another
// reader sees each value, in the schema's layout, as soon as the setter returns.
TEST_F(SqliteStoreTest, EveryWriteIsOnDiskWhenTheSetterReturns) {
  auto store = OpenOrThrow(file_);
  RawDb raw(file_);
  // typeof tells a stored integer from a text with the same digits, which the joined row text
  // alone would not.
  const char* row =
      "SELECT typeof(int_value), int_value, typeof(text_value), text_value FROM prefs WHERE key = 'coins'";

  store->SetInt("coins", 120);
  EXPECT_EQ(raw.Rows(row), std::vector<std::string>{"integer|120|null|NULL"});
  // Changing the type must also clear the other column. The row ends in '|' with nothing after it:
  // the text is present and empty, not NULL.
  store->SetString("coins", "");
  EXPECT_EQ(raw.Rows(row), std::vector<std::string>{"null|NULL|text|"});
}

// One kind of file that Open must refuse: make writes it at the given path, and cause is looked
// for in the error, so that a file refused for some other reason does not pass.
struct RefusedCase {
  const char* name;
  std::function<void(const fs::path&)> make;
  const char* cause;  // a fragment of the message's cause
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

// The connection closes on return, so the file is complete before the caller reads its bytes or
// opens it with the store.
void MakeDb(const fs::path& p, const char* sql) {
  RawDb raw(p);
  if (raw.Exec(sql) != SQLITE_OK) throw std::runtime_error(std::string("setup failed: ") + sql);
}

// Reads the page size from bytes 16 and 17 of the SQLite header, high byte first: 0x10 0x00 gives
// 16 * 256 + 0 = 4096. The casts keep a byte above 0x7f from turning negative, and at() throws if
// the text is too short to hold a header.
size_t PageSize(const std::string& bytes) {
  return (static_cast<unsigned char>(bytes.at(16)) << 8) | static_cast<unsigned char>(bytes.at(17));
}

// The layout the store expects, without its check on the values, so a case can put in rows that
// the store's own table would refuse.
constexpr const char* kContractColumns = "key TEXT PRIMARY KEY NOT NULL, int_value INTEGER, text_value TEXT";

// Sets version 1 as well, so that a case gets past the version check and is refused for its
// columns or contents.
void MakePrefs(const fs::path& p, const std::string& columns) {
  MakeDb(p, ("CREATE TABLE prefs(" + columns + "); PRAGMA user_version = 1").c_str());
}

// A prefs table as a tool following the layout (without our CHECK) may fill it.
void MakeRows(const fs::path& p, const std::string& rows) {
  MakePrefs(p, kContractColumns);
  // A good row goes in ahead of the ones under test, so finding the fault takes more than a look
  // at the first row.
  MakeDb(p, ("INSERT INTO prefs VALUES ('PlayerName', NULL, 'Ana'), " + rows).c_str());
}

// A real profile spread over several pages, so damage can land mid-tree.
void MakeLargeProfile(const fs::path& p) {
  auto store = OpenOrThrow(p);
  // 300 texts of 100 bytes are 30000 bytes, more than seven pages of 4096.
  for (int i = 0; i < 300; ++i) store->SetString("key" + std::to_string(i), std::string(100, 'v'));
}

// Cases run from files SQLite itself cannot read, through foreign versions and layouts, to single
// values that do not fit. Except where several faults share a message, the cause is specific to
// the case. A new refusal in the store belongs here as a new row.
const RefusedCase kRefused[] = {
    {"Garbage",
     [](const fs::path& p) {
       std::string junk;
       // Builds 200 pieces of 20 bytes, 4000 in all, each ending in another byte value from 0 to
       // 199. The count constructor is what lets the zero byte in.
       for (int i = 0; i < 200; ++i) junk += "coins=120;name=Ana\n" + std::string(1, static_cast<char>(i));
       WriteBytes(p, junk);
     },
     "file is not a database"},
    {"TruncatedProfile",
     [](const fs::path& p) {
       MakeLargeProfile(p);
       // The header survives and still counts all the pages, so the file looks like a database
       // until its size or its later pages are examined.
       fs::resize_file(p, fs::file_size(p) / 2);
     },
     "malformed"},
    {"ScrambledPage",
     [](const fs::path& p) {
       MakeLargeProfile(p);
       std::string bytes = ReadBytes(p);
       // Pages are numbered from 1, so page 3 starts at twice the page size, 8192 for pages of
       // 4096. 0xff is no valid type for a b-tree page.
       bytes.at(2 * PageSize(bytes)) = '\xff';  // the page type byte of page 3
       WriteBytes(p, bytes);
     },
     "Page 3"},
    {"UnrelatedSchema",
     [](const fs::path& p) {
       // The version is left at 0, as in a brand-new file; only the table already there tells that
       // this database belongs to something else.
       MakeDb(p, "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('a', 1)");
     },
     "other tables"},
    {"NewerVersion",
     [](const fs::path& p) {
       // The columns are the expected ones, so the version alone must cause the refusal.
       MakeDb(p,
              "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, int_value INTEGER, text_value TEXT); "
              "PRAGMA user_version = 2");
     },
     "version 2"},
    {"NoPrefsTable", [](const fs::path& p) { MakeDb(p, "CREATE TABLE settings(k, v); PRAGMA user_version = 1"); },
     "no prefs table"},
    {"PrefsMissingAColumn",
     [](const fs::path& p) { MakeDb(p, "CREATE TABLE prefs(key TEXT PRIMARY KEY, value); PRAGMA user_version = 1"); },
     "not laid out as"},
    // Another type, key rule or constraint changes what reads and writes do.
    {"PrefsKeyNotUnique", [](const fs::path& p) { MakePrefs(p, "key TEXT, int_value INTEGER, text_value TEXT"); },
     "not laid out as"},
    {"PrefsIntColumnIsText",
     [](const fs::path& p) { MakePrefs(p, "key TEXT PRIMARY KEY NOT NULL, int_value TEXT, text_value TEXT"); },
     "not laid out as"},
    {"PrefsKeyFoldsCase",
     [](const fs::path& p) {
       // With NOCASE, "Coins" and "coins" would be one key, against the exact matching that the
       // contract tests ask for.
       MakePrefs(p, "key TEXT COLLATE NOCASE PRIMARY KEY NOT NULL, int_value INTEGER, text_value TEXT");
     },
     "not laid out as"},
    {"PrefsExtraColumn",
     [](const fs::path& p) {
       MakePrefs(p, "key TEXT PRIMARY KEY NOT NULL, int_value INTEGER, text_value TEXT, extra INTEGER");
     },
     "not laid out as"},
    {"PrefsOtherCheck",
     [](const fs::path& p) {
       // Such a check would make ordinary saves fail, 120 coins for instance.
       MakePrefs(p, "key TEXT PRIMARY KEY NOT NULL, int_value INTEGER, text_value TEXT, CHECK (int_value < 100)");
     },
     "not laid out as"},
    {"PrefsTrigger",
     [](const fs::path& p) {
       MakePrefs(p, kContractColumns);
       // The table itself is laid out correctly, yet the first update of a row would empty it, so
       // looking at the columns is not enough.
       MakeDb(p, "CREATE TRIGGER wipe AFTER UPDATE ON prefs BEGIN DELETE FROM prefs; END");
     },
     "trigger of another program (\"wipe\")"},
    {"PrefsUniqueIndex",
     [](const fs::path& p) {
       MakePrefs(p, kContractColumns);
       // A unique index on the values would keep two keys from holding the same integer, say two
       // settings both at 1.
       MakeDb(p, "CREATE UNIQUE INDEX one_of_each ON prefs(int_value)");
     },
     "index of another program"},
    // Values that cannot be what they claim: read as a default, they would be
    // overwritten by the next write.
    {"IntBeyond32Bits", [](const fs::path& p) { MakeRows(p, "('MyCoins', 3000000000, NULL)"); },
     "the integer of \"MyCoins\" (3000000000) is out of the 32-bit range"},
    {"IntIsReal", [](const fs::path& p) { MakeRows(p, "('MyCoins', 5.5, NULL)"); },
     "the integer of \"MyCoins\" is stored as real"},
    {"IntIsWord", [](const fs::path& p) { MakeRows(p, "('MyCoins', 'seven', NULL)"); },
     "the integer of \"MyCoins\" is stored as text"},
    {"BothValuesSet", [](const fs::path& p) { MakeRows(p, "('MyCoins', 7, 'seven')"); },
     "\"MyCoins\" is stored both as an integer and as a text"},
    {"NoValueSet", [](const fs::path& p) { MakeRows(p, "('MyCoins', NULL, NULL)"); },
     "the value of \"MyCoins\" is missing"},
    {"TextIsBlob", [](const fs::path& p) { MakeRows(p, "('Nick', NULL, x'414e41')"); },
     "the text of \"Nick\" is stored as blob"},
    // Keys whose type the game knows (kKnownTypes).
    {"KnownIntHeldAsText", [](const fs::path& p) { MakeRows(p, "('MyCoins', NULL, '100')"); },
     "\"MyCoins\" holds a text (\"100\"), and the game keeps it as an integer"},
    {"KnownTextHeldAsInt", [](const fs::path& p) { MakeRows(p, "('Nick', 7, NULL)"); },
     "\"Nick\" holds an integer (7), and the game keeps it as a text"},
    // quick_check does not compare an index with its table; a write through
    // the stale index would land on the wrong row.
    {"KeyIndexDisagreesWithItsRow",
     [](const fs::path& p) {
       // The temporary store is closed at the end of this statement, so the bytes read next are
       // the finished file.
       OpenOrThrow(p)->SetInt("MyCoins", 10);
       std::string bytes = ReadBytes(p);
       const size_t page = PageSize(bytes);
       // The table is page 2, its key index page 3: change the row's copy only.
       const size_t at = bytes.find("MyCoins", page);
       // Keeps the find inside page 2. It also stops the case if the key was not found, as npos is
       // larger than any page offset.
       ASSERT_LT(at, 2 * page);
       // The row now says "NyCoins" while the index still leads from "MyCoins" to it. The length
       // is unchanged, so the page itself stays well formed.
       bytes[at] = 'N';
       WriteBytes(p, bytes);
       RawDb raw(p);
       // Shows that the quick check passes this file, so that the refusal can only come from a
       // fuller one.
       ASSERT_EQ(raw.Rows("PRAGMA quick_check"), std::vector<std::string>{"ok"});
     },
     "integrity check found"},
};

class RefusedFile : public SqliteStoreTest, public testing::WithParamInterface<RefusedCase> {};

// Passed to Open for every refused file. "PlayerName" from MakeRows is in neither list, so that
// row gives no cause for refusal by itself.
const SqliteStoreOptions kKnownTypes{.intKeys = {"MyCoins"}, .textKeys = {"Nick"}};

TEST_P(RefusedFile, IsNamedInTheErrorAndLeftUntouched) {
  GetParam().make(file_);
  const std::string before = ReadBytes(file_);
  // An empty read would mean the case wrote no file, and the comparison at the end would then
  // prove nothing.
  ASSERT_FALSE(before.empty());

  auto r = SqliteStore::Open(file_, kKnownTypes);
  EXPECT_FALSE(r.store);
  EXPECT_NE(r.error.find("\"" + file_.string() + "\""), std::string::npos) << r.error;
  EXPECT_NE(r.error.find(GetParam().cause), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("left untouched"), std::string::npos) << r.error;
  // Lets go of whatever the result still holds, so the bytes are compared after any closing work
  // has been done.
  r = {};
  EXPECT_EQ(ReadBytes(file_), before);
  // SQLite keeps its rollback journal under this name; one left behind would mean that a write to
  // the refused file had been started.
  EXPECT_FALSE(fs::exists(file_.string() + "-journal"));
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFile, testing::ValuesIn(kRefused),
                         [](const auto& p) { return std::string(p.param.name); });

// What is left of an open attempt once the store is gone: plain data that can be passed from a
// child process through a pipe, as a store cannot.
struct OpenOutcome {
  bool opened = false;
  std::string error;
};

#ifndef __EMSCRIPTEN__
// Opens `file` in a child process that has dropped to nobody.
OpenOutcome OpenAsNobody(const fs::path& file) {
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) return {false, "no user nobody to drop to"};
  int fds[2];
  if (pipe(fds) != 0) return {false, "pipe failed"};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Groups go first and the user last: once the user is no longer root, the other two calls are
    // not permitted.
    if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
    auto r = SqliteStore::Open(file);
    const std::string said = (r.store ? "1" : "0") + r.error;
    const bool written = write(fds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
    // _exit skips destructors and exit handlers, so the child neither removes the parent's
    // temporary folder nor prints test results of its own.
    _exit(written ? 0 : 3);
  }
  // The read below sees the end of the data only when no writing end is left open, this process's
  // own copy included.
  close(fds[1]);
  std::string said;
  char chunk[512];
  // The pipe is emptied before waiting for the child; the other way round, a child blocked on a
  // full pipe and a waiting parent would hold each other up.
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Even a successful open sends its "1", so silence means the child ended before it could report.
  // The number is the raw wait status, not the plain exit code.
  if (said.empty()) return {false, "the child that dropped to nobody ended with status " + std::to_string(status)};
  return {said[0] == '1', said.substr(1)};
}
#endif

// How an ordinary user fares opening `file`: root, whom permissions do not
// bind, drops to nobody to open it.
OpenOutcome OpenAsOrdinaryUser(const fs::path& file) {
#ifndef __EMSCRIPTEN__
  if (geteuid() == 0) return OpenAsNobody(file);
#endif
  auto r = SqliteStore::Open(file);
  return {r.store != nullptr, r.error};
}

TEST_F(SqliteStoreTest, ReadOnlyFileIsRefusedAndLeftUntouched) {
#ifdef __EMSCRIPTEN__
  if (geteuid() == 0) GTEST_SKIP() << "root may write to any file";
#endif
  OpenOrThrow(file_)->SetInt("coins", 5);
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // mkdtemp gives access to the owner alone; without this the dropped user could not reach the
  // file at all, and the test would see a refusal for the wrong reason.
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::others_all);  // only the file is read-only
  const std::string before = ReadBytes(file_);

  const OpenOutcome r = OpenAsOrdinaryUser(file_);
  EXPECT_FALSE(r.opened);
  EXPECT_NE(r.error.find("\"" + file_.string() + "\""), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("writing"), std::string::npos) << r.error;
  EXPECT_EQ(ReadBytes(file_), before);
}

// A store whose error reports are collected in errors_, so a test can make saves fail and look at
// both the messages and the values the session still holds.
class FailedWrite : public SqliteStoreTest {
 protected:
  void SetUp() override {
    store_ = OpenOrThrow(file_);
    store_->SetErrorHandler([this](const std::string& m) { errors_.push_back(m); });
  }
  std::unique_ptr<SqliteStore> store_;
  std::vector<std::string> errors_;
};

TEST_F(FailedWrite, RemovedFileIsReportedAndTheValueKept) {
  // On POSIX systems a removed file can still be written through an open handle, so a save could
  // seem to succeed and yet leave nothing at the path.
  fs::remove(file_);
  EXPECT_NO_THROW(store_->SetInt("coins", 50));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("\"" + file_.string() + "\""), std::string::npos) << errors_[0];
  EXPECT_NE(errors_[0].find("\"coins\""), std::string::npos) << errors_[0];
  EXPECT_EQ(store_->GetInt("coins"), 50);
}

// A tool or a second copy holding the file for a while only delays the save.
// A save that read the value before it asked to write would be refused at
// once by a writer already at work instead of waiting for it: the save's
// transaction must take the write lock as it begins.
TEST_F(FailedWrite, LockHeldForAWhileIsWaitedFor) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser build has no threads to let go of the lock meanwhile";
#endif
  // EXCLUSIVE keeps out readers as well as writers; IMMEDIATE lets others read but not write,
  // which is the state in which a save that reads first would be turned away.
  const struct {
    const char* what;
    const char* lock;
  } cases[] = {
      {"a tool holding the whole file", "BEGIN EXCLUSIVE"},
      {"a second copy in the middle of a save", "BEGIN IMMEDIATE"},
  };
  store_->SetInt("MyCoins", 70);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawDb other(file_);
    // Asserted before the thread starts: an early return past a running thread would destroy it
    // unjoined and end the program.
    ASSERT_EQ(other.Exec(c.lock), SQLITE_OK);
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      other.Exec("COMMIT");
    });
    // The value carries over from one round to the next: 71 is wanted after the first lock, 72
    // after the second.
    const int want = store_->GetInt("MyCoins") + 1;
    store_->AddInt("MyCoins", 1);
    // The thread uses the connection of this round, so it must be finished before that goes out of
    // scope.
    release.join();
    EXPECT_EQ(errors_, std::vector<std::string>{});
    EXPECT_EQ(RawDb(file_).Rows("SELECT int_value FROM prefs WHERE key = 'MyCoins'"),
              std::vector<std::string>{std::to_string(want)});
  }
}

// The table swapped under the game for one whose rows need another column:
// every write fails until it is put back.
void BreakWrites(RawDb& raw) {
  // The real rows wait in "saved" while the new table holds copies with 0 in the extra column.
  // Reads go on working, but an insert that names only the three known columns fails on the NOT
  // NULL one.
  ASSERT_EQ(raw.Exec("ALTER TABLE prefs RENAME TO saved; "
                     "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, int_value INTEGER, text_value TEXT, "
                     "extra INTEGER NOT NULL); INSERT INTO prefs SELECT key, int_value, text_value, 0 FROM saved"),
            SQLITE_OK);
}
// Brings back the table as it was before BreakWrites; whatever went into the swapped one meanwhile
// is dropped with it.
void RepairWrites(RawDb& raw) { ASSERT_EQ(raw.Exec("DROP TABLE prefs; ALTER TABLE saved RENAME TO prefs"), SQLITE_OK); }

TEST_F(FailedWrite, FailedSavesAreKeptAsChangesAndRetriedAtTheNextWriteAndAtClose) {
  store_->SetInt("MyCoins", 10);
  std::vector<std::string> saved;
  store_->SetSavedObserver([&](std::string_view key, const StoredValue&) { saved.emplace_back(key); });
  RawDb other(file_);
  BreakWrites(other);

  // The file stays at 10 while the session counts 12, then 14. What is kept is the change of +4,
  // not the sum: after the other copy sets 20, the retry must store 24.
  EXPECT_EQ(store_->AddInt("MyCoins", 2), 12);
  EXPECT_EQ(store_->AddInt("MyCoins", 2), 14);
  store_->SetString("PlayerName", "Ana");
  EXPECT_EQ(saved, std::vector<std::string>{}) << "nothing is told as saved that was not";
  ASSERT_FALSE(errors_.empty());
  EXPECT_NE(errors_[0].find("\"MyCoins\""), std::string::npos) << errors_[0];
  EXPECT_NE(errors_[0].find("NOT NULL constraint failed"), std::string::npos) << errors_[0];
  EXPECT_EQ(store_->GetInt("MyCoins"), 14);
  EXPECT_EQ(store_->GetString("PlayerName"), "Ana");

  // Close returns a message naming the file and each key it could not save, or nullopt when
  // nothing is left over. It may be called again, which retries.
  std::optional<std::string> unsaved = store_->Close();
  ASSERT_TRUE(unsaved);
  EXPECT_NE(unsaved->find("\"MyCoins\""), std::string::npos) << *unsaved;
  EXPECT_NE(unsaved->find("\"PlayerName\""), std::string::npos) << *unsaved;
  EXPECT_NE(unsaved->find("\"" + file_.string() + "\""), std::string::npos) << *unsaved;

  // Meanwhile a second copy won a match: the kept changes go on top of it.
  RepairWrites(other);
  ASSERT_EQ(other.Exec("UPDATE prefs SET int_value = 20 WHERE key = 'MyCoins'"), SQLITE_OK);
  EXPECT_EQ(store_->Close(), std::nullopt);
  EXPECT_EQ(store_->UnsavedKeys(), std::vector<std::string>{});
  // Two failed additions to one key end in a single notice, as they are saved as one value.
  EXPECT_EQ(saved, (std::vector<std::string>{"MyCoins", "PlayerName"}));
  EXPECT_EQ(other.Rows("SELECT key, int_value, text_value FROM prefs ORDER BY key"),
            (std::vector<std::string>{"MyCoins|24|NULL", "PlayerName|NULL|Ana"}));
}

// Payment and purchase together: while the file refuses, neither is on disk and
// this session sees both; at the next save both go in.
TEST_F(FailedWrite, AChangeOfSeveralKeysIsKeptAndSavedWhole) {
  store_->SetInt("MyCoins", 12);
  RawDb other(file_);
  BreakWrites(other);
  // Gets the values in the order of the keys passed to UpdateInts: v[0] is MyCoins, v[1] is
  // Emoji7. With 12 coins it gives {7, 1}; below 5 it declines the whole change.
  auto buy = [](const std::vector<std::int32_t>& v) -> std::optional<std::vector<std::int32_t>> {
    if (v[0] < 5) return std::nullopt;
    return {{v[0] - 5, 1}};
  };
  EXPECT_EQ(store_->UpdateInts({"MyCoins", "Emoji7"}, 0, buy), (std::vector<std::int32_t>{7, 1}));
  EXPECT_EQ(store_->GetInt("MyCoins"), 7);
  EXPECT_EQ(store_->GetInt("Emoji7"), 1);
  // The keys come back sorted, not in the order they were asked for.
  EXPECT_EQ(store_->UnsavedKeys(), (std::vector<std::string>{"Emoji7", "MyCoins"}));
  RepairWrites(other);
  // With the table repaired but no new write made, the file still shows the 12 coins and no
  // purchase: repairing alone saves nothing.
  EXPECT_EQ(other.Rows("SELECT key, int_value FROM prefs ORDER BY key"), std::vector<std::string>{"MyCoins|12"});
  // A write to an unrelated key takes the kept pair along with it.
  store_->SetInt("Body", 2);
  EXPECT_EQ(other.Rows("SELECT key, int_value FROM prefs ORDER BY key"),
            (std::vector<std::string>{"Body|2", "Emoji7|1", "MyCoins|7"}));
}

// Close() is the last try: what it reports as not saved is not written later
// behind the player's back, so the report stays true.
TEST_F(FailedWrite, WhatCloseReportsAsUnsavedStaysUnsaved) {
  RawDb other(file_);
  BreakWrites(other);
  store_->SetInt("sound_on", 0);
  ASSERT_TRUE(store_->Close());
  RepairWrites(other);
  // The table accepts writes again by now, so a destructor that tried once more would succeed and
  // leave a row for the next check to find.
  store_.reset();
  EXPECT_EQ(other.Rows("SELECT key FROM prefs"), std::vector<std::string>{});
}

// A stop asked for while another program holds the file ends the wait at once.
TEST_F(SqliteStoreTest, AStopEndsTheWaitForAHeldFile) {
  // Must be false while the store opens and outlive it, since the store asks through a reference
  // to this variable.
  bool stopping = false;
  auto store = SqliteStore::Open(file_, {.stopWaiting = [&] { return stopping; }}).store;
  ASSERT_TRUE(store);
  // The failed save is expected here, so its report is dropped.
  store->SetErrorHandler([](const std::string&) {});
  RawDb other(file_);
  ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  stopping = true;
  const auto start = std::chrono::steady_clock::now();
  store->SetInt("MyCoins", 3);
  // The lock is not released until after this check, so returning at all shows that the save gave
  // up; the limit shows that it did so early.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(store->UnsavedKeys(), std::vector<std::string>{"MyCoins"});
  other.Exec("COMMIT");
}

TEST_F(FailedWrite, APendingChangeIsSavedByTheNextWriteThatSucceeds) {
  RawDb other(file_);
  BreakWrites(other);
  // Fails and is kept; the write of "Body" below must then put both into the file. The rows come
  // back with "Body" first because capitals sort before small letters.
  store_->SetInt("sound_on", 0);
  RepairWrites(other);
  store_->SetInt("Body", 3);
  EXPECT_EQ(store_->UnsavedKeys(), std::vector<std::string>{});
  EXPECT_EQ(other.Rows("SELECT key, int_value FROM prefs ORDER BY key"),
            (std::vector<std::string>{"Body|3", "sound_on|0"}));
}

// The `store` line of the trace is written from this notice: it must mean the
// value can be read from the file by anyone.
TEST_F(SqliteStoreTest, SavedIsToldOnlyOnceTheValueIsCommitted) {
  auto store = OpenOrThrow(file_);
  RawDb raw(file_);
  std::vector<std::string> seen;
  // Reads the file through the other connection from inside the notice. Told before the commit, it
  // would find "absent" and then 4, one step behind the values expected below.
  store->SetSavedObserver([&](std::string_view, const StoredValue&) {
    auto rows = raw.Rows("SELECT coalesce(int_value, text_value) FROM prefs WHERE key = 'MyCoins'");
    seen.push_back(rows.empty() ? "absent" : rows[0]);
  });
  store->SetInt("MyCoins", 4);
  store->AddInt("MyCoins", 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"4", "7"}));
}

// Where a commit is kept only when the file system says so (the browser's storage), a value is saved
// once that is told, not at the commit; a failure to keep it is reported and a later keep covers it.
TEST_F(SqliteStoreTest, WhereCommitsAreKeptLaterAValueIsSavedOnlyOnceItsCommitIsKept) {
  // Collects the callbacks that the store hands over after its commits, so the test decides when
  // and in what order they are answered. An empty text means kept; any other is the cause of the
  // failure.
  std::vector<SqliteStoreOptions::KeptReport> asked;
  auto store =
      SqliteStore::Open(file_, {.keep = [&](SqliteStoreOptions::KeptReport done) { asked.push_back(std::move(done)); }})
          .store;
  ASSERT_TRUE(store);
  std::vector<std::string> saved, errors;
  store->SetSavedObserver([&](std::string_view key, const StoredValue& value) {
    // std::get throws if the value is a text, so only integers may be written in this test.
    saved.push_back(std::string(key) + "=" + std::to_string(std::get<std::int32_t>(value)));
  });
  store->SetErrorHandler([&](const std::string& message) { errors.push_back(message); });

  store->SetInt("MyCoins", 4);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(saved.empty());
  // The value is committed and other connections can read it, yet it counts as unsaved until the
  // keep is confirmed.
  EXPECT_EQ(store->UnsavedKeys(), std::vector<std::string>{"MyCoins"});
  EXPECT_EQ(RawDb(file_).Rows("SELECT int_value FROM prefs WHERE key = 'MyCoins'"), std::vector<std::string>{"4"});

  asked[0]("the storage is full");
  EXPECT_TRUE(saved.empty());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], testing::HasSubstr("the storage is full"));

  // From here asked[0] belongs to the value 4, asked[1] to 7 and asked[2] to sound_on. The failure
  // of the first is made good by the second, which is why both 4 and 7 are told.
  store->AddInt("MyCoins", 3);
  store->SetInt("sound_on", 0);
  ASSERT_EQ(asked.size(), 3u);
  asked[1]("");  // kept up to the second commit: the first one's value with it
  EXPECT_EQ(saved, (std::vector<std::string>{"MyCoins=4", "MyCoins=7"}));
  EXPECT_EQ(store->UnsavedKeys(), std::vector<std::string>{"sound_on"});
  asked[2]("");
  asked[2]("");  // told twice, saved once
  EXPECT_EQ(saved, (std::vector<std::string>{"MyCoins=4", "MyCoins=7", "sound_on=0"}));
  EXPECT_TRUE(store->UnsavedKeys().empty());

  // The callbacks in asked outlive the store, so calling one afterwards must not reach into the
  // destroyed object.
  store.reset();
  asked[0]("");  // a report after the store is gone finds nothing to tell
  EXPECT_EQ(saved.size(), 3u);
}

// Two copies of the game on one profile: neither works from a stale snapshot.
TEST_F(SqliteStoreTest, TwoStoresOnOneFileSeeEachOthersWritesAndAddUp) {
  OpenOrThrow(file_)->SetInt("MyCoins", 10);
  auto first = OpenOrThrow(file_), second = OpenOrThrow(file_);
  EXPECT_EQ(first->GetInt("MyCoins"), 10);
  EXPECT_EQ(second->GetInt("MyCoins"), 10);
  EXPECT_EQ(first->AddInt("MyCoins", 2), 12);
  // The second store read 10 earlier but must add to the 12 now in the file; working from its own
  // copy it would write 12 again and lose the first one's gain.
  EXPECT_EQ(second->AddInt("MyCoins", 2), 14);
  EXPECT_EQ(first->GetInt("MyCoins"), 14);

  second->SetString("PlayerName", "Bo");
  EXPECT_EQ(first->GetString("PlayerName"), "Bo");
  EXPECT_TRUE(first->SetIntOnce("15rounds", 1));
  // Whether the key is already there is likewise decided by the file, not by what this store has
  // seen before.
  EXPECT_FALSE(second->SetIntOnce("15rounds", 1));
}

TEST_F(SqliteStoreTest, PathsAreFilesNeverUrisOrMemory) {
  // SQLite opens a private temporary database for an empty name, so everything saved there would
  // be lost without any error.
  EXPECT_FALSE(SqliteStore::Open("").store);
  const fs::path here = fs::current_path();
  // The names below are relative, so they land in the temporary folder. The working directory
  // belongs to the whole process and is put back further down.
  fs::current_path(dir_.path());
  for (const char* name : {":memory:", "file:p.sqlite?mode=memory"}) {
    SCOPED_TRACE(name);
    OpenOrThrow(name)->SetInt("MyCoins", 9);
    // Joined to the folder, the name is an ordinary absolute path, so this connection finds a real
    // file only if the store made one under exactly that name.
    EXPECT_EQ(RawDb(dir_.path() / name).Rows("SELECT int_value FROM prefs"), std::vector<std::string>{"9"});
  }
  fs::current_path(here);
  // The file that the second name would refer to if it were read as a URI.
  EXPECT_FALSE(fs::exists(dir_.path() / "p.sqlite"));
}

// ---- Where the profile lives ----

class ScopedEnv {
 public:
  // Remembers the variable's value, or that it was unset, and puts that back in the destructor.
  // Only the pointer to the name is kept, so the name must outlive the object; the callers pass
  // literals.
  explicit ScopedEnv(const char* name) : name_(name) {
    // Copied, because a later setenv may change or free the text that getenv points to.
    if (const char* v = getenv(name)) old_ = v;
  }
  // Unset and empty are restored as different states, as code reading the variable may tell them
  // apart.
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void Set(const char* value) { value ? setenv(name_, value, 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// One setting of XDG_DATA_HOME and the profile path that must follow from it, with HOME fixed by
// the test.
struct PathCase {
  const char* name;
  const char* xdg;  // nullptr: unset
  const char* expected;
  friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
};

// Only an absolute folder is used. Empty, unset and relative values all lead to .local/share under
// HOME; "data" must not give a path that depends on the working directory.
const PathCase kPaths[] = {
    {"XdgSet", "/data", "/data/quickfive/profile.sqlite"},
    {"XdgEmpty", "", "/home/ana/.local/share/quickfive/profile.sqlite"},
    {"XdgUnset", nullptr, "/home/ana/.local/share/quickfive/profile.sqlite"},
    {"XdgRelativeIsIgnored", "data", "/home/ana/.local/share/quickfive/profile.sqlite"},
};

class DefaultPath : public testing::TestWithParam<PathCase> {};

TEST_P(DefaultPath, FollowsTheDataFolderRules) {
  // Both variables are remembered before either is changed and are restored when the test ends, so
  // later tests see the real environment.
  ScopedEnv xdg("XDG_DATA_HOME"), home("HOME");
  xdg.Set(GetParam().xdg);
  home.Set("/home/ana");
  EXPECT_EQ(SqliteStore::DefaultPath(), fs::path(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Env, DefaultPath, testing::ValuesIn(kPaths),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qf
