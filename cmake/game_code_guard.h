// Forced into every game code file: game code reaches the engine through
// platform/'s headers only, so naming these entry points of a third-party
// library (or including an umbrella header, which names them) stops the
// compile early. A sub-header gets past it; the symbol check after the
// library is built (check_game_symbols.sh) does not let it through.
#pragma GCC poison sqlite3 sqlite3_open sqlite3_open_v2 nlohmann SDL_Init SDL_CreateWindow TTF_Init Mix_OpenAudio \
    enet_initialize enet_host_create
