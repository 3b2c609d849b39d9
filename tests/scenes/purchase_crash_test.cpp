// A purchase on a real profile, the game killed at each sync it makes on the
// way: the file holds the payment and the emoji together, or neither.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/sqlite/sqlite_store.h"
#include "support/scene_driver.h"

namespace {

// The sync at which this process kills itself (0: never), counted from when
// it is armed, and whether it dies before the sync or just after it.
int killAtSync = 0;
bool killAfterSync = false;
int syncsSoFar = 0;

int Synced(const char* name, int fd) {
  using Sync = int (*)(int);
  static auto realFsync = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
  static auto realFdatasync = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
  const bool last = killAtSync != 0 && ++syncsSoFar == killAtSync;
  if (last && !killAfterSync) raise(SIGKILL);
  const int rc = (std::string(name) == "fsync" ? realFsync : realFdatasync)(fd);
  if (last) raise(SIGKILL);
  return rc;
}

}  // namespace

// sqlite reaches these through the dynamic linker, so the test's own come first.
extern "C" int fsync(int fd) { return Synced("fsync", fd); }
extern "C" int fdatasync(int fd) { return Synced("fdatasync", fd); }

namespace qf {
namespace {

namespace fs = std::filesystem;

constexpr int kCoins = 12, kPrice = 5, kEmoji = 7;

struct Holds {
  int coins = -1;
  int owned = -1;
};

Holds Read(const fs::path& file) {
  sqlite3* db = nullptr;
  Holds h;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {  // rolls back a hot journal
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT key, int_value FROM prefs WHERE key IN ('MyCoins', 'Emoji7')", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
      (std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) == "MyCoins" ? h.coins : h.owned) =
          sqlite3_column_int(s, 1);
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return h;
}

// The shop opened on the profile, the emoji selected, then Buy with the kill armed.
[[noreturn]] void BuyInChild(const fs::path& file, int atSync, bool afterSync) {
  SqliteStore::OpenResult open = SqliteStore::Open(file);
  if (!open.store) _exit(2);
  test::SceneDriver shop(EngineServices{.seed = 1, .store = std::move(open.store)});
  shop.Open("Shop");
  if (!shop.Click("Emoji" + std::to_string(kEmoji))) _exit(3);
  killAtSync = atSync;
  killAfterSync = afterSync;
  shop.Click("Buy");
  killAtSync = 0;
  _exit(shop.prefs().GetInt("Emoji7") == 1 ? 0 : 4);
}

TEST(PurchaseCrash, AKillAtAnySyncOfAPurchaseLeavesBothHalvesOrNeither) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "a browser page has no processes to kill";
#endif
  const fs::path dir = fs::temp_directory_path() / ("qf_purchase_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "profile.sqlite";
  for (const bool afterSync : {false, true}) {
    int neither = 0;
    bool completed = false;
    for (int atSync = 1; !completed && atSync < 50; ++atSync) {
      SCOPED_TRACE(std::string(afterSync ? "after" : "before") + " sync " + std::to_string(atSync));
      fs::remove(file);
      fs::remove(fs::path(file).concat("-journal"));
      {
        auto store = SqliteStore::Open(file).store;
        ASSERT_TRUE(store);
        store->SetInt("MyCoins", kCoins);
        store->SetInt("Emoji0", 1);  // what the shop writes as it opens, so the kill lands in the purchase
        store->SetInt("Emoji1", 1);
      }
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) BuyInChild(file, atSync, afterSync);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
      completed = !killed;

      const Holds h = Read(file);
      const bool both = h.coins == kCoins - kPrice && h.owned == 1;
      const bool none = h.coins == kCoins && h.owned == -1;
      EXPECT_TRUE(both || none) << "coins " << h.coins << ", owned " << h.owned;
      neither += none;
      if (completed) {
        EXPECT_TRUE(both);
      }
    }
    EXPECT_TRUE(completed) << "the purchase never finished";
    EXPECT_GE(neither, 1) << "no kill landed before the purchase was on disk";
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qf
