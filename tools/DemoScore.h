#pragma once
// The tune of the bundled example show: what the example generator synthesizes into its music file
// and what the example's end-to-end test listens for in the sound the player plays.

#include <array>
#include <cmath>
#include <cstdint>

namespace orv::demo {

struct TNote {
  int32_t Midi;   // MIDI note number (60 is middle C)
  int32_t Beats;  // length in beats
};

constexpr int32_t kBeatMs = 500;       // 120 beats a minute
constexpr int32_t kMusicRate = 22050;  // samples a second, one channel
constexpr int32_t kMusicLengthMs = 24000;

// The melody: two phrases of sixteen beats and the first again, 48 beats = 24 s.
constexpr std::array<TNote, 43> kMelody = {{
    {72, 1}, {76, 1}, {79, 1}, {76, 1}, {77, 1}, {81, 1}, {79, 2}, {76, 1},
    {79, 1}, {84, 1}, {79, 1}, {81, 1}, {79, 1}, {76, 2},  //
    {74, 1}, {77, 1}, {81, 1}, {77, 1}, {76, 1}, {79, 1}, {84, 2}, {83, 1},
    {81, 1}, {79, 1}, {77, 1}, {76, 1}, {74, 1}, {72, 2},  //
    {72, 1}, {76, 1}, {79, 1}, {76, 1}, {77, 1}, {81, 1}, {79, 2}, {76, 1},
    {79, 1}, {84, 1}, {79, 1}, {81, 1}, {79, 1}, {76, 1}, {72, 1},
}};

// The bass: one note every two beats, two octaves below the melody's phrase roots.
constexpr std::array<int32_t, 24> kBass = {48, 48, 53, 55, 52, 55, 53, 48,  //
                                           50, 53, 52, 55, 55, 57, 53, 48,  //
                                           48, 48, 53, 55, 52, 55, 53, 48};

inline double NoteFrequency(int32_t midi) {
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// The melody note sounding at a time of the tune (ms from its start); -1 past its end.
inline int32_t MelodyNoteAt(double ms) {
  double start = 0;
  for (const TNote& n : kMelody) {
    const double end = start + n.Beats * kBeatMs;
    if (ms < end) return ms >= start ? n.Midi : -1;
    start = end;
  }
  return -1;
}

}  // namespace orv::demo
