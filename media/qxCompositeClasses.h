#pragma once
// The description of a composite track: one continuous sound made of timed pieces of other sound
// files, each with its start on the track, its in-point in the file, its length, an optional
// reversal and any number of volume envelopes (points of time in ms and volume in per mille).
//
// Its text form is the GUID "9213AB40-17BB-458F-9C4C-1806F44BEB65" followed by INI text in value form
// (line ends written as backslash and "n", backslashes doubled): [Main] with "Duration", one section
// per item named by its index ("FileName", "TimeLine", "BeginTime", "Duration", "Reverse" when set,
// "FadeCount"), one section "Vol_<item>_<envelope>_<point>" per envelope point (keys "0" time and "1"
// volume), and optionally the main envelopes under "MainVolume". Several such texts one after the
// other read as one track, each segment after the ones before it.
//
// The engine builds a description, turns it into text and hands the text to the music player in
// place of a file name; the player parses it again each time it opens the track. No locks: a
// description belongs to the thread that made it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxFloatTypes.h"
#include "media/WavTypes.h"

namespace orv {

class TIniFile;

// The GUID that opens a composite text.
extern const std::u16string_view COMPOSITE_GUID;

// S is not empty and begins with the GUID exactly (upper case, no braces).
bool IsCompositeName(std::u16string_view s);

// One envelope point: time in ms, volume in per mille (1000 is unity, 0 silence).
class TVolumeItem : public TRefObject {
 public:
  TVolumeItem(int32_t time, int32_t volume) : Time(time), Volume(volume) {}
  int32_t Time;
  int32_t Volume;
};

// One prepared segment of an envelope, in 44100 Hz 16-bit stereo bytes.
class TVolumeItem2 : public TRefObject {
 public:
  int64_t BytePos = 0;
  double Slope = 0;  // gain change per frame
  bool Last = false;
  double Volume = 0;  // gain: per mille / 1000
  bool Constant = false;
};

// A volume envelope.
class TVolumeParams : public TRefObject {
 public:
  // Appends a point; its index.
  int32_t AddPoint(int32_t time, int32_t volume);
  int32_t GetCount() const { return int32_t(FPoints.size()); }
  TVolumeItem* GetPoint(int32_t index) const;
  // The first point's volume, 1000 without points.
  int32_t GetFirstVolume() const;
  // x := time, y := volume / divider (a divider below 2 leaves the volume as it is).
  TDynFloatPointArray GetVolumePointList(int32_t divider) const;
  void Clear();

  // Points from sections "Vol_<prefix>_<p>" up to the first without a volume of 0 or more.
  bool LoadFromIni(TIniFile* ini, std::u16string_view prefix);
  void SaveToIni(TIniFile* ini, std::u16string_view prefix) const;

  // Prepares the segments up to endTime (the last point is repeated there).
  void Format(int32_t endTime);
  // Sets the current gain; at unity when it lies strictly between 0.99 and 1.01.
  void SetAVolume(double gain);
  // The gain at byte position pos, interpolated from the first segment after it; 0 past the last.
  void SetVolume(int64_t pos);
  // The slope of the segment holding pos (moving the cursor); isLast past the final point, and
  // isConstant where the gain does not change. A negative pos restarts at the first volume.
  double GetDelta(int64_t pos, bool& isLast, bool& isConstant);

  double GetGain() const { return FVolume; }
  bool GetUnity() const { return FUnity; }
  bool GetTemporary() const { return FTemporary; }
  void SetTemporary(bool value) { FTemporary = value; }
  // The prepared segments (empty until Format).
  const std::vector<TRef<TVolumeItem2>>& GetPrepared() const { return FPrepared; }

 protected:
  std::vector<TRef<TVolumeItem>> FPoints;
  std::vector<TRef<TVolumeItem2>> FPrepared;
  double FVolume = 1.0;
  bool FTemporary = false;
  int32_t FCursor = 0;
  bool FUnity = true;
};

// The envelopes of an item (with auto-fade) or the main envelopes of a track (without).
class TVolumeParamsList : public TRefObject {
 public:
  explicit TVolumeParamsList(bool autoFade) : FAutoFade(autoFade) {}

  TVolumeParams* Add();
  int32_t GetCount() const { return int32_t(FItems.size()); }
  TVolumeParams* GetItem(int32_t index) const;
  void Clear();
  bool GetAutoFade() const { return FAutoFade; }

  // "FadeCount" of the section (0 to 1000000, else false and no envelopes), then envelope e from the
  // prefix "<section>_<e>".
  bool LoadFromIni(TIniFile* ini, std::u16string_view section);
  // Without the temporary envelopes: "FadeCount" and every envelope's points.
  void SaveToIni(TIniFile* ini, std::u16string_view section);

  // Prepares every envelope to the duration; with auto-fade adds a temporary 10 ms fade-in and
  // fade-out envelope.
  void Format(int32_t duration);
  void DeleteTempItems();
  // The sum of the slopes of the envelopes at pos; isLast when every envelope is past its end,
  // isConstant when none changes there.
  double GetDelta(int64_t pos, bool& isLast, bool& isConstant);
  // The product of the gains of the envelopes that are not at unity.
  double GetVolume() const;
  void SetVolume(int64_t pos);

 protected:
  std::vector<TRef<TVolumeParams>> FItems;
  bool FAutoFade;
};

// One timed piece of a composite track.
class TCompositeItem : public TRefObject {
 public:
  TCompositeItem();

  TVolumeParams* AddVolumeParams();
  // Adds an envelope from "position:gain" pairs separated by "," (positions in samples at 44100 Hz,
  // gains in 16.16 fixed point); times are made strictly increasing, shifted by -offset, and closed
  // at the item's duration.
  void AddStringVolumeParams(std::u16string_view s, int32_t offset);
  bool LoadFromIni(TIniFile* ini, int32_t index);
  void SaveToIni(TIniFile* ini, int32_t index, uint32_t timeOffset);

  int32_t BeginTime = 0;  // in-point within the file, ms
  TRef<TVolumeParamsList> Envelopes;
  std::u16string FileName;  // a file name, or again a composite text
  int32_t TimeLine = 0;     // start on the track, ms
  int32_t Duration = 0;     // playing length, ms
  bool Reverse = false;
};

class TCompositeParams : public TRefObject {
 public:
  void Dispose() override;

  // A new empty item; every item the reader makes comes from here.
  virtual TRef<TCompositeItem> AllocCompositeItem();

  // A new item with that file and time line, appended.
  TCompositeItem* Add(std::u16string_view fileName, uint32_t timeLine);
  // Removes and releases the item; nothing when it is not in the list.
  void DeleteItem(TCompositeItem* item);
  // Empties the list (releasing the items when freeItems is set; else their references pass to
  // whoever took them) and releases the main envelopes.
  void Clear(bool freeItems);
  int32_t GetCount() const { return int32_t(FItems.size()); }
  TCompositeItem* GetItem(int32_t index) const;
  // A new main envelope (the list is made when missing).
  TVolumeParams* AddVolumeParams();
  TVolumeParamsList* GetMainEnvelopes() const { return FMainEnvelopes.Get(); }

  // The composite text; empty when the INI text cannot be made.
  std::u16string GetParamStr();
  // Replaces the description by the one in s; true when the duration is at least 1 and there is
  // at least one item.
  bool SetParamStr(std::u16string_view s);

  // Media type mtComposite, the duration and DEFWAVEFORMAT.
  void GetMediaInfo(TMediaInfo& info) const;
  // The items, one line each, on the debug output.
  void Log() const;

  int32_t Duration = 0;  // length of the track, ms

 protected:
  std::vector<TCompositeItem*> FItems;  // one reference each
  TRef<TVolumeParamsList> FMainEnvelopes;
};

}  // namespace orv
