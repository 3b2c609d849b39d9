#pragma once
// One looping music track at a time, and the sound switch that silences all audio.
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"

namespace qf {

struct Song {
  std::string name;
  std::string author;
  float volume = 1;  // the level the background fade-in aims at
  AudioClip audioClip;
};

class MusicController : public Component {
 public:
  AudioSource* audioSource = nullptr;  // the source on this object, taken at the first frame
  Song introSong, defeatedSong, victorySong;
  std::vector<Song> backgroundSongs;  // at least one
  Song selectedBackgroundSong;        // the track selected last, whatever its role

  void Start() override;
  void PlayIntro();
  void PlayBackground();  // a random background track, faded in
  void PlayVictory();
  void PlayEnding();  // the defeat track
  void Mute();
  void Unmute();

 private:
  void Select(const Song& song, const char* role);
  void PlaySelectedClip();
  Routine VolumenControl();
};

}  // namespace qf
