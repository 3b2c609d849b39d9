#include "sound/music_controller.h"

#include "platform/engine.h"

namespace qf {

void MusicController::Start() {
  // Only a stored 0 is applied here; lifting the pause is the sound button's job.
  if (engine().prefs().GetInt("sound_on", 1) == 0) Mute();
  audioSource = GetComponent<AudioSource>();
  if (audioSource) audioSource->loop = true;
  PlayIntro();
}

void MusicController::PlayIntro() {
  Select(introSong, "intro");
  PlaySelectedClip();
}

void MusicController::PlayBackground() {
  if (backgroundSongs.empty()) return;
  const int index = engine().random().Range(static_cast<int>(backgroundSongs.size()));
  Select(backgroundSongs[static_cast<std::size_t>(index)], "background");
  PlaySelectedClip();
  // A fade still running from an earlier call would fight this one over the level.
  StopAllCoroutines();
  StartCoroutine(VolumenControl());
}

void MusicController::PlayVictory() {
  Select(victorySong, "victory");
  PlaySelectedClip();
}

void MusicController::PlayEnding() {
  Select(defeatedSong, "defeat");
  PlaySelectedClip();
}

void MusicController::Mute() {
  engine().SetAudioPaused(true);
  engine().prefs().SetInt("sound_on", 0);
}

void MusicController::Unmute() {
  engine().SetAudioPaused(false);
  engine().prefs().SetInt("sound_on", 1);
}

void MusicController::Select(const Song& song, const char* role) {
  selectedBackgroundSong = song;
  engine().trace().Music(song.name, role);
}

void MusicController::PlaySelectedClip() {
  if (!audioSource) return;  // before the first frame there is no source yet
  audioSource->clip = selectedBackgroundSong.audioClip;
  audioSource->Play();
}

Routine MusicController::VolumenControl() {
  float level = 0;
  while (level < selectedBackgroundSong.volume + 0.1f) {
    if (audioSource) audioSource->SetVolume(level);
    co_await Wait(0.1f);
    level += 0.1f;
  }
}

}  // namespace qf
