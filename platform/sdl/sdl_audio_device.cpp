#include "platform/sdl/sdl_audio_device.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qf {

namespace {

constexpr int kChannels = 32;

// Rounded down: a channel never plays louder than its share of the ceiling.
int MixerVolume(float v) { return static_cast<int>(std::floor(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 1e-3f)); }

// The summed peaks stay a little under full scale: the mixer's own rounding
// and its conversion to the card's format then cannot reach it.
constexpr float kCeiling = 0.97f;

// 16-bit mono WAV bytes; the mixer converts them to the device's format.
std::vector<std::uint8_t> Wav(const PcmData& pcm) {
  const auto dataBytes = static_cast<std::uint32_t>(pcm.samples.size() * 2);
  std::vector<std::uint8_t> out(44 + dataBytes);
  std::size_t at = 0;
  auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at++] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto tag = [&](const char(&s)[5]) {
    for (int i = 0; i < 4; ++i) out[at++] = static_cast<std::uint8_t>(s[i]);
  };
  const auto rate = static_cast<std::uint32_t>(pcm.sampleRate);
  tag("RIFF");
  put(36 + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(rate, 4);
  put(rate * 2, 4);
  put(2, 2);
  put(16, 2);
  tag("data");
  put(dataBytes, 4);
  for (float s : pcm.samples)
    put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))), 2);
  return out;
}

extern "C" void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints lines of its own on standard error while SDL looks for a card;
// the game says what it means once, in its own words. The library SDL loads
// is the one loaded here, so its handler is set before SDL calls it.
void QuietAlsa() {
#ifdef __EMSCRIPTEN__
  return;  // a page plays through the browser's audio: no ALSA, and nothing to load it with
#endif
  static void* const alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!alsa) return;  // no ALSA: nothing to quieten
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&IgnoreAlsaError);
}

bool OpenMixer() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0) return true;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}

}  // namespace

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(ClipResolver resolver, std::string& note) {
  note.clear();
  QuietAlsa();
  if (!OpenMixer()) {
    note = "no sound device; running silent";
    // No sound card: SDL's dummy driver takes the mix and plays nothing.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (!OpenMixer()) return nullptr;
  }
  Mix_AllocateChannels(kChannels);
  return std::unique_ptr<SdlAudioDevice>(new SdlAudioDevice(std::move(resolver)));
}

SdlAudioDevice::~SdlAudioDevice() {
  Mix_HaltChannel(-1);
  for (auto& [name, sound] : sounds_) Mix_FreeChunk(sound.chunk);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* SdlAudioDevice::ChunkFor(const AudioClip& clip) {
  auto found = sounds_.find(clip.name);
  if (found != sounds_.end()) return found->second.chunk;
  Sound sound;
  sound.pcm = clip.pcm ? clip.pcm : (resolver_ ? resolver_(clip.name) : nullptr);
  if (sound.pcm && !sound.pcm->samples.empty()) {
    const std::vector<std::uint8_t> wav = Wav(*sound.pcm);
    sound.chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
    for (float v : sound.pcm->samples) sound.peak = std::max(sound.peak, std::min(std::fabs(v), 1.0f));
  }
  return sounds_.emplace(clip.name, std::move(sound)).first->second.chunk;
}

int SdlAudioDevice::FreeChannel() {
  const int count = Mix_AllocateChannels(-1);
  for (int c = 0; c < count; ++c)
    if (!Mix_Playing(c)) return c;
  Mix_AllocateChannels(count * 2);
  return count;
}

void SdlAudioDevice::SetChannelVolume(int channel, Mix_Chunk* chunk, float volume) {
  std::erase_if(levels_, [&](const auto& entry) {
    return entry.first != channel && !StillPlays({entry.first, entry.second.chunk});
  });
  float peak = 1;
  for (const auto& [name, sound] : sounds_)
    if (sound.chunk == chunk) peak = sound.peak;
  levels_[channel] = {chunk, peak, std::clamp(volume, 0.0f, 1.0f)};
  float sum = 0;
  for (const auto& [c, level] : levels_) sum += level.peak * level.volume;
  const float gain = sum > kCeiling ? kCeiling / sum : 1.0f;
  for (const auto& [c, level] : levels_) Mix_Volume(c, MixerVolume(level.volume * gain));
}

bool SdlAudioDevice::StillPlays(const Playing& p) {
  return p.channel >= 0 && Mix_Playing(p.channel) && Mix_GetChunk(p.channel) == p.chunk;
}

SdlAudioDevice::Playing SdlAudioDevice::Start(Mix_Chunk* chunk, const std::string& name, float volume, bool loop) {
  if (!chunk) return {};
  const int channel = FreeChannel();
  SetChannelVolume(channel, chunk, volume);  // before it starts, so no sample plays at the old level
  if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) return {};
  lastStarted_ = name;
  ++startedCount_;
  return {channel, chunk};
}

void SdlAudioDevice::Play(Voice voice, const AudioClip& clip, float volume, bool loop) {
  VoiceState& state = voices_[voice];
  state.volume = volume;
  if (StillPlays(state.clip)) Mix_HaltChannel(state.clip.channel);
  state.clip = {};
  std::erase_if(queued_, [voice](const Queued& q) { return q.voice == voice && !q.oneShot; });
  if (paused_) {
    queued_.push_back({voice, clip, loop, false});
    return;
  }
  state.clip = Start(ChunkFor(clip), clip.name, volume, loop);
}

void SdlAudioDevice::SetVolume(Voice voice, float volume) {
  VoiceState& state = voices_[voice];
  state.volume = volume;
  if (StillPlays(state.clip)) SetChannelVolume(state.clip.channel, state.clip.chunk, volume);
  std::erase_if(state.shots, [](const Playing& p) { return !StillPlays(p); });
  for (const Playing& shot : state.shots) SetChannelVolume(shot.channel, shot.chunk, volume);
}

void SdlAudioDevice::Stop(Voice voice) {
  std::erase_if(queued_, [voice](const Queued& q) { return q.voice == voice; });
  auto found = voices_.find(voice);
  if (found == voices_.end()) return;
  if (StillPlays(found->second.clip)) Mix_HaltChannel(found->second.clip.channel);
  for (const Playing& shot : found->second.shots)
    if (StillPlays(shot)) Mix_HaltChannel(shot.channel);
  voices_.erase(found);
}

void SdlAudioDevice::Release(Voice voice) {
  std::erase_if(queued_, [voice](const Queued& q) { return q.voice == voice; });
  auto found = voices_.find(voice);
  if (found == voices_.end()) return;
  if (StillPlays(found->second.clip)) Mix_HaltChannel(found->second.clip.channel);
  voices_.erase(found);  // a later source at the same address starts afresh
}

void SdlAudioDevice::PlayOneShot(Voice voice, const AudioClip& clip, float volume) {
  VoiceState& state = voices_[voice];
  state.volume = volume;
  if (paused_) {
    queued_.push_back({voice, clip, false, true});
    return;
  }
  std::erase_if(state.shots, [](const Playing& p) { return !StillPlays(p); });
  if (Playing p = Start(ChunkFor(clip), clip.name, volume, false); p.channel >= 0) state.shots.push_back(p);
}

void SdlAudioDevice::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) {
    Mix_Pause(-1);
    return;
  }
  Mix_Resume(-1);
  std::vector<Queued> waiting;
  waiting.swap(queued_);
  for (const Queued& q : waiting) {
    const float volume = voices_[q.voice].volume;
    if (q.oneShot)
      PlayOneShot(q.voice, q.clip, volume);
    else
      Play(q.voice, q.clip, volume, q.loop);
  }
}

}  // namespace qf
