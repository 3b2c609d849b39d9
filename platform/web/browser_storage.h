#pragma once
// The browser's persistent storage (IndexedDB) under a folder of the page's
// file system: what is written there reaches the storage only when the folder
// is synced, so the profile's store asks for a sync after every commit and
// counts a value as saved only when the sync says it is kept.
#include <functional>
#include <string>

namespace qf {

// Makes `folder`, mounts the storage there and loads what it keeps; `ready`
// is called once it is loaded, with the empty text, or with why not.
void MountBrowserStorage(const std::string& folder, std::function<void(const std::string& failure)> ready);

// Syncs the mounted storage, one sync at a time: a sync asked for while one
// runs is made after it and covers every change made before it began. `done`
// is told when the sync that covers the request ends (the empty text when it
// kept everything, else why not). Sized for SqliteStoreOptions::keep.
void SyncBrowserStorage(std::function<void(const std::string& failure)> done);

}  // namespace qf
