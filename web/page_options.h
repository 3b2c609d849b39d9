#pragma once
// What the page's address asks for, as the shell page hands it to the program:
// ?seed=N&script=URL&trace=1&realtime=1&server=LIST become --seed N, --script FILE
// (the script fetched into the page's file system), --trace -, --realtime and
// --server LIST.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/room.h"

namespace qf {

struct PageOptions {
  std::optional<std::uint64_t> seed;  // none: a fresh seed each load
  std::optional<std::string> script;  // a file in the page's file system
  bool trace = false;                 // the trace's lines to the console
  bool realtime = false;              // a scripted run on the wall clock (a duel), not 1/60 s a frame
  std::vector<std::string> servers;   // ws://HOST:PORT (or wss://), in order; none: the shipped settings
};

struct PageOptionsParse {
  std::optional<PageOptions> options;
  std::string error;  // when there are none
};

PageOptionsParse ParsePageOptions(const std::vector<std::string>& arguments);

// The servers of a server= list: WebSocket URLs or HOST:PORT (taken as ws://),
// separated by commas. Empty, with `error` set, when one is not a server.
std::vector<std::string> ParseServerList(const std::string& list, std::string& error);

// The shipped settings with the page's servers in place of theirs; a shipped
// HOST:PORT is reached as ws://HOST:PORT.
RoomSettings PageRoomSettings(RoomSettings shipped, const std::vector<std::string>& servers);

}  // namespace qf
