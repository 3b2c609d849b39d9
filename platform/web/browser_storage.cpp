#include "platform/web/browser_storage.h"

#include <emscripten.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qf {

namespace {

using Done = std::function<void(const std::string& failure)>;

// The file system's calls: the JavaScript side calls back qf_web_storage_done
// with the context it was given and an error number (0: done).
EM_JS(void, JsMount, (const char* folder, void* context), {
  var path = UTF8ToString(folder);
  try {
    FS.mkdirTree(path);
    FS.mount(IDBFS, {}, path);
  } catch (e) {
    _qf_web_storage_done(context, e.errno || 1);
    return;
  }
  FS.syncfs(
      true, function(err) { _qf_web_storage_done(context, err ? (err.errno || 1) : 0); });
});

EM_JS(void, JsSync, (void* context), {
  FS.syncfs(
      false, function(err) { _qf_web_storage_done(context, err ? (err.errno || 1) : 0); });
});

std::string Failure(int error) {
  if (error == 0) return {};
  return "the browser's storage did not take it (error " + std::to_string(error) + ")";
}

struct Syncs {
  bool running = false;
  std::vector<Done> current;  // told when the running sync ends
  std::vector<Done> next;     // told when the one after it ends
};
Syncs& State() {
  static Syncs* syncs = new Syncs;  // lives as long as the page
  return *syncs;
}

void StartSync() {
  Syncs& s = State();
  s.running = true;
  s.current = std::move(s.next);
  s.next.clear();
  JsSync(nullptr);
}

}  // namespace

void MountBrowserStorage(const std::string& folder, Done ready) { JsMount(folder.c_str(), new Done(std::move(ready))); }

void SyncBrowserStorage(Done done) {
  Syncs& s = State();
  s.next.push_back(std::move(done));
  if (!s.running) StartSync();
}

}  // namespace qf

// A null context is the sync queue's; any other is a mount's, made in MountBrowserStorage.
extern "C" EMSCRIPTEN_KEEPALIVE void qf_web_storage_done(void* context, int error) {
  const std::string failure = qf::Failure(error);
  if (context) {
    std::unique_ptr<qf::Done> ready(static_cast<qf::Done*>(context));
    (*ready)(failure);
    return;
  }
  qf::Syncs& s = qf::State();
  std::vector<qf::Done> told = std::move(s.current);
  s.current.clear();
  s.running = false;
  if (!s.next.empty()) qf::StartSync();
  for (qf::Done& done : told) done(failure);
}
