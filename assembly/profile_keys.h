#pragma once
// The profile keys the game keeps, each as one type: a profile holding one of
// them as the other type was not written by the game and is refused at open.
#include "platform/sqlite/sqlite_store.h"

namespace qf {

SqliteStoreOptions ProfileKeyTypes();

}  // namespace qf
