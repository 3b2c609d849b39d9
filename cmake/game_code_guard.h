// Forced into every game code file: game code reaches the engine through
// platform/'s headers only, so naming a third-party library there (or
// including its headers, which name these) stops the build.
#pragma GCC poison sqlite3 sqlite3_open sqlite3_open_v2 nlohmann SDL_Init SDL_CreateWindow TTF_Init Mix_OpenAudio \
    enet_initialize enet_host_create
