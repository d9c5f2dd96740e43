/*
 * Holds a composite track in memory as items with volume envelopes, converts it to and from one
 * string, and works out the envelopes' gain at a byte position. Envelope points are kept in
 * milliseconds and thousandths of full gain; formatting turns them into byte positions and slopes,
 * and the gain and slope queries read only that prepared form, so format after changing points.
 * Set a position before asking a list for its gain. Writing goes straight to text, while reading
 * collects every joined segment in one ini tree first and builds the items from that tree. The
 * track holds its items as raw pointers and must free them itself.
 */
#include "media/qxCompositeClasses.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "foundation/qxByteString.h"
#include "foundation/qxStringUtils.h"
#include "foundation/qxUTF8.h"
#include "foundation/zuVed.h"
#include "storage/qxIni.h"

namespace orv {

const std::u16string_view COMPOSITE_GUID = u"9213AB40-17BB-458F-9C4C-1806F44BEB65";

namespace {

// The most envelopes an item's text may announce.
constexpr int32_t kMaxFadeCount = 1000000;
// The most a whole track may hold, items and main envelopes together: each is an object, and a few
// kilobytes of text could otherwise ask for gigabytes and minutes. Real tracks hold a handful.
constexpr int64_t kMaxTrackEnvelopes = 100000;
// "No previous point" of the envelope text.
constexpr int32_t kNoTime = -2147483647;

// The section of that name, appended without the blank line a new section otherwise gets: the text
// form has one line per key and no blank lines.
TIniSection* PlainSection(TIniFile* ini, std::u16string_view name) {
  // Reusing a section already there lets several writes to one name land together; the result is
  // null only when the tree refuses the new section.
  if (TIniSection* section = ini->FindSection(name)) return section;
  TRef<TIniSection> section = New<TIniSection>(false);
  section->SetName(name);
  // The pointer is taken before the reference is moved into the tree, because the reference can no
  // longer be relied on afterwards.
  TIniSection* placed = section.Get();
  if (ini->Add(std::move(section)) < 0) return nullptr;
  return placed;
}

void WriteInt(TIniFile* ini, std::u16string_view section, std::u16string_view ident, int32_t value) {
  SetInt(GetIdent(PlainSection(ini, section), ident), value);
}

void WriteStr(TIniFile* ini, std::u16string_view section, std::u16string_view ident,
              std::u16string_view value) {
  SetValue(GetIdent(PlainSection(ini, section), ident), value);
}

// The text form as SaveToIni and TIniFile::SaveToValueString write it, without the tree: "[name]"
// and "id=value" lines, each ended by a backslash and "n", backslashes doubled.
class TTrackTextWriter {
 public:
  void Section(std::u16string_view name) {
    Text += u'[';
    Escaped(name);
    Text += u"]\\n";
  }
  void Str(std::u16string_view id, std::u16string_view value) {
    Escaped(id);
    Text += u'=';
    Escaped(value);
    Text += u"\\n";
  }
  void Int(std::u16string_view id, int32_t value) {
    Escaped(id);
    Text += u'=';
    // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room and
    // its error code need not be checked.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    Text.append(digits, end);
    Text += u"\\n";
  }
  // A list's "FadeCount" in the current section, then a section per point of every envelope.
  void Envelopes(TVolumeParamsList* list, std::u16string_view section);

  std::u16string Text;

 private:
  void Escaped(std::u16string_view s) {
    // Text without a backslash needs no change and is appended in one go; otherwise each backslash
    // is written twice, so that a single one is left to mark a line end.
    if (s.find(u'\\') == std::u16string_view::npos) {
      Text += s;
      return;
    }
    for (char16_t c : s) {
      Text += c;
      if (c == u'\\') Text += c;
    }
  }
};

// With the prefix that JoinIndex makes, point 3 of envelope 0 of item 2 gets the section name
// Vol_2_0_3. Loading builds the same name, so a change here makes existing texts lose their
// envelopes.
std::u16string VolSection(std::u16string_view prefix, int32_t point) {
  std::u16string name = u"Vol_";
  name += prefix;
  name += u"_";
  name += IntToStr(point);
  return name;
}

std::u16string JoinIndex(std::u16string_view prefix, int32_t index) {
  std::u16string name(prefix);
  name += u"_";
  name += IntToStr(index);
  return name;
}

void TTrackTextWriter::Envelopes(TVolumeParamsList* list, std::u16string_view section) {
  if (!list) {
    Int(u"FadeCount", 0);
    return;
  }
  // Temporary envelopes are dropped from the list itself, before the count is written, so the
  // indices in the section names stay in step with FadeCount. They come back only with the next
  // Format of the list.
  list->DeleteTempItems();
  Int(u"FadeCount", list->GetCount());
  for (int32_t e = 0; e < list->GetCount(); ++e) {
    const TVolumeParams* envelope = list->GetItem(e);
    const std::u16string prefix = JoinIndex(section, e);
    for (int32_t p = 0; p < envelope->GetCount(); ++p) {
      Section(VolSection(prefix, p));
      Int(u"0", envelope->GetPoint(p)->Time);
      Int(u"1", envelope->GetPoint(p)->Volume);
    }
  }
}

int32_t SaturateInt32(int64_t v) {
  return int32_t(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Rounds halves to the even neighbour in the default rounding mode, so 2.5 gives 2 and 3.5 gives
// 4. NaN becomes 0, and the clamp keeps infinities and huge values inside the range llrint can
// return.
int64_t RoundEven(double v) {
  if (!(v == v)) return 0;
  return std::llrint(std::clamp(v, -9.0e18, 9.0e18));
}

// A number of the envelope text; one that does not read counts as 0.
double EnvelopeNumber(std::u16string_view s) {
  double value = 0;
  if (WideVal(Trim(s), value) != 0) return 0;
  return value;
}

// Where the next of several texts written one after the other begins in rest: at the next GUID,
// unless that GUID opens a nested track's text written as an item's value: right after "=", or after
// a line end whose backslash is itself escaped (the nested text's own next segment).
size_t NextSegment(std::u16string_view rest) {
  // The caller has already cut off the segment's own GUID, so the first hit is either a following
  // segment or a nested track.
  for (size_t at = rest.find(COMPOSITE_GUID); at != std::u16string_view::npos;
       at = rest.find(COMPOSITE_GUID, at + 1)) {
    if (at == 0) return at;
    if (rest[at - 1] == u'=') continue;
    if (rest[at - 1] == u'n') {
      size_t backslashes = 0;
      while (backslashes + 2 <= at && rest[at - 2 - backslashes] == u'\\') ++backslashes;
      // One backslash before the n is this text's own line end, so a new segment starts here. Two
      // mean the line end was escaped once more inside a value. Three are an escaped backslash
      // that ends a value, followed by a real line end, which is why only even counts are skipped.
      if (backslashes >= 2 && backslashes % 2 == 0) continue;
    }
    return at;
  }
  return std::u16string_view::npos;
}

// Whether the envelopes a section announces still fit the track's budget (counted into used when
// they do). A count the loader refuses anyway costs nothing and fits.
bool FitsEnvelopeBudget(TIniFile* ini, std::u16string_view section, int64_t& used) {
  const int32_t n = ini->ReadInteger(section, u"FadeCount", 0);
  if (n < 0 || n > kMaxFadeCount) return true;
  // A refused section leaves the used count as it was, so a later, smaller section can still fit.
  if (used + n > kMaxTrackEnvelopes) return false;
  used += n;
  return true;
}

}  // namespace

bool IsCompositeName(std::u16string_view s) {
  return !s.empty() && s.starts_with(COMPOSITE_GUID);
}

// ---------------------------------------------------------------------------------------------
// TVolumeParams

int32_t TVolumeParams::AddPoint(int32_t time, int32_t volume) {
  // Points are kept in the order of the calls and need not be sorted by time. SetVolume and
  // GetDelta do not see a new point until Format runs again.
  FPoints.push_back(New<TVolumeItem>(time, volume));
  return int32_t(FPoints.size()) - 1;
}

// An index out of range gives null instead of failing.
TVolumeItem* TVolumeParams::GetPoint(int32_t index) const {
  return index >= 0 && index < GetCount() ? FPoints[size_t(index)].Get() : nullptr;
}

int32_t TVolumeParams::GetFirstVolume() const {
  // An envelope without points counts as full gain, 1000 thousandths.
  return FPoints.empty() ? 1000 : FPoints.front()->Volume;
}

TDynFloatPointArray TVolumeParams::GetVolumePointList(int32_t divider) const {
  // A divider below 2 leaves the volumes as they are, which also rules out a division by zero; a
  // divider of 1000 turns volume 500 into 0.5.
  const double scale = divider < 2 ? 1.0 : 1.0 / divider;
  TDynFloatPointArray result;
  result.reserve(FPoints.size());
  for (const TRef<TVolumeItem>& p : FPoints)
    result.push_back(TFloatPoint{float(p->Time), float(p->Volume * scale)});
  return result;
}

void TVolumeParams::Clear() {
  FPoints.clear();
  FPrepared.clear();
  FCursor = 0;
}

bool TVolumeParams::LoadFromIni(TIniFile* ini, std::u16string_view prefix) {
  Clear();
  for (int32_t p = 0;; ++p) {
    const std::u16string section = VolSection(prefix, p);
    const int32_t time = ini->ReadInteger(section, u"0", -1);
    const int32_t volume = ini->ReadInteger(section, u"1", -1);
    // A missing key reads as -1, so the first absent section ends the envelope, and so does a
    // stored negative volume. The time is not tested, because a point may lie before the item's
    // start and have a negative time.
    if (volume < 0) break;
    AddPoint(time, volume);
  }
  return true;
}

void TVolumeParams::SaveToIni(TIniFile* ini, std::u16string_view prefix) const {
  for (int32_t p = 0; p < GetCount(); ++p) {
    const std::u16string section = VolSection(prefix, p);
    WriteInt(ini, section, u"0", FPoints[size_t(p)]->Time);
    WriteInt(ini, section, u"1", FPoints[size_t(p)]->Volume);
  }
}

// Builds FPrepared from a sorted copy of the points and leaves FPoints untouched, so it can be
// called again with another end time. The copy gets an extra point at endTime that holds the
// volume of the last point added.
void TVolumeParams::Format(int32_t endTime) {
  struct TPoint {
    int32_t Time;
    int32_t Volume;
  };
  std::vector<TPoint> points;
  points.reserve(FPoints.size() + 1);
  for (const TRef<TVolumeItem>& p : FPoints) points.push_back({p->Time, p->Volume});
  if (!points.empty()) points.push_back({endTime, points.back().Volume});
  // The sort must be stable: equal times then keep the order in which they were added, which the
  // next loop relies on to let the later point win.
  std::stable_sort(points.begin(), points.end(),
                   [](const TPoint& a, const TPoint& b) { return a.Time < b.Time; });
  // Of two points at one time the later one holds.
  std::vector<TPoint> unique;
  for (const TPoint& p : points) {
    if (!unique.empty() && unique.back().Time == p.Time) unique.pop_back();
    unique.push_back(p);
  }
  FPrepared.clear();
  FCursor = 0;
  int32_t prevVolume = GetFirstVolume();
  int64_t prevPos = 0;
  for (size_t i = 0; i < unique.size(); ++i) {
    TRef<TVolumeItem2> item = New<TVolumeItem2>();
    // Whole 4-byte frames at the 176400 bytes per second of the default wave format.
    item->BytePos = (int64_t(unique[i].Time) * DEFWAVEFORMAT.nAvgBytesPerSec / 4000) * 4;
    // Two points can fall on the same byte position, as a first point at time 0 does with the
    // starting position; the slope would then divide by zero.
    if (item->BytePos == prevPos) {
      item->Slope = 0;
      item->Constant = true;
    } else {
      // The slope is the change of gain per 4-byte frame: thousandths divided by 1000, bytes
      // divided by 4, hence the 250. A rise from 0 to 1000 over 10 ms ends at byte 1764, which is
      // 441 frames, and gives 1000 / (250 * 1764) = 1/441.
      item->Slope = double(unique[i].Volume - prevVolume) / (250.0 * double(item->BytePos - prevPos));
      item->Constant = unique[i].Volume == prevVolume;
    }
    item->Last = i + 1 == unique.size();
    item->Volume = unique[i].Volume / 1000.0;
    prevVolume = unique[i].Volume;
    prevPos = item->BytePos;
    FPrepared.push_back(std::move(item));
  }
}

void TVolumeParams::SetAVolume(double gain) {
  FVolume = gain;
  // A gain within about one percent of 1 is marked as unity, and the list's GetVolume leaves it
  // out of the product.
  FUnity = gain > 0.99 && gain < 1.01;
}

// Searches from the first prepared point each time and does not touch the cursor of GetDelta. At
// or after the last point, and when nothing is prepared, the gain is 0.
void TVolumeParams::SetVolume(int64_t pos) {
  for (const TRef<TVolumeItem2>& item : FPrepared) {
    if (item->BytePos > pos) {
      // Works back from the next point along its slope; the 0.25 turns bytes into frames. In a 10
      // ms rise that ends at byte 1764 with gain 1, position 882 gives 1 - 882 * (1/441) * 0.25 =
      // 0.5.
      SetAVolume(item->Volume - double(item->BytePos - pos) * item->Slope * 0.25);
      return;
    }
  }
  SetAVolume(0);
}

// Returns the slope of the stretch that pos lies in. The cursor is kept between calls and moved
// either way to the first point after pos, so reading onwards costs little and jumping back still
// works. A negative pos also sets the gain to that of the first point.
double TVolumeParams::GetDelta(int64_t pos, bool& isLast, bool& isConstant) {
  isLast = false;
  isConstant = true;
  if (pos < 0) {
    SetAVolume(GetFirstVolume() / 1000.0);
    FCursor = 0;
  }
  const int32_t count = int32_t(FPrepared.size());
  if (FCursor < 0) FCursor = 0;
  while (FCursor > 0 && FPrepared[size_t(FCursor - 1)]->BytePos > pos) --FCursor;
  while (FCursor < count && FPrepared[size_t(FCursor)]->BytePos <= pos) ++FCursor;
  // No point lies after pos: the envelope is over, and it reports itself as last and constant with
  // slope 0.
  if (FCursor >= count) {
    isLast = true;
    return 0;
  }
  isConstant = FPrepared[size_t(FCursor)]->Constant;
  return FPrepared[size_t(FCursor)]->Slope;
}

// ---------------------------------------------------------------------------------------------
// TVolumeParamsList

TVolumeParams* TVolumeParamsList::Add() {
  FItems.push_back(New<TVolumeParams>());
  return FItems.back().Get();
}

TVolumeParams* TVolumeParamsList::GetItem(int32_t index) const {
  return index >= 0 && index < GetCount() ? FItems[size_t(index)].Get() : nullptr;
}

void TVolumeParamsList::Clear() {
  FItems.clear();
}

bool TVolumeParamsList::LoadFromIni(TIniFile* ini, std::u16string_view section) {
  // The list is emptied before the count is checked, so a refused count leaves it empty and not
  // with its former envelopes.
  Clear();
  const int32_t n = ini->ReadInteger(section, u"FadeCount", 0);
  if (n < 0 || n > kMaxFadeCount) return false;
  for (int32_t e = 0; e < n; ++e) Add()->LoadFromIni(ini, JoinIndex(section, e));
  return true;
}

void TVolumeParamsList::SaveToIni(TIniFile* ini, std::u16string_view section) {
  DeleteTempItems();
  WriteInt(ini, section, u"FadeCount", GetCount());
  for (int32_t e = 0; e < GetCount(); ++e) FItems[size_t(e)]->SaveToIni(ini, JoinIndex(section, e));
}

void TVolumeParamsList::Format(int32_t duration) {
  // Removing the earlier temporary fade first keeps repeated calls from stacking one fade on
  // another.
  DeleteTempItems();
  for (const TRef<TVolumeParams>& item : FItems) item->Format(duration);
  if (FAutoFade) {
    TVolumeParams* fade = Add();
    fade->SetTemporary(true);
    fade->AddPoint(0, 0);
    // The fade rises over the first 10 ms and falls over the last 10. For a 100 ms item its points
    // are 0, 10, 90 and 100 ms with volumes 0, 1000, 1000 and 0.
    fade->AddPoint(10, 1000);
    fade->AddPoint(duration - 10, 1000);
    fade->AddPoint(duration, 0);
    fade->Format(duration);
  }
}

void TVolumeParamsList::DeleteTempItems() {
  // Any reference or index into the list that a caller got before may be stale after this, as the
  // remaining envelopes move up.
  std::erase_if(FItems, [](const TRef<TVolumeParams>& item) { return item->GetTemporary(); });
}

double TVolumeParamsList::GetDelta(int64_t pos, bool& isLast, bool& isConstant) {
  // Starting from true makes both flags hold only if they hold for every envelope; an empty list
  // therefore reports last and constant with slope 0.
  isLast = true;
  isConstant = true;
  double sum = 0;
  for (const TRef<TVolumeParams>& item : FItems) {
    bool last = false;
    bool constant = false;
    sum += item->GetDelta(pos, last, constant);
    isLast = isLast && last;
    isConstant = isConstant && constant;
  }
  return sum;
}

// Multiplies the gains left by the latest SetVolume, so two envelopes at 0.5 give 0.25. An empty
// list gives 1.
double TVolumeParamsList::GetVolume() const {
  double gain = 1.0;
  for (const TRef<TVolumeParams>& item : FItems) {
    if (!item->GetUnity()) gain *= item->GetGain();
  }
  return gain;
}

void TVolumeParamsList::SetVolume(int64_t pos) {
  for (const TRef<TVolumeParams>& item : FItems) item->SetVolume(pos);
}

// ---------------------------------------------------------------------------------------------
// TCompositeItem

TCompositeItem::TCompositeItem() : Envelopes(New<TVolumeParamsList>(true)) {}

TVolumeParams* TCompositeItem::AddVolumeParams() {
  return Envelopes->Add();
}

// Reads "position:gain" pairs separated by commas, positions in samples and gains in 16.16 fixed
// point. At 44100 samples per second, "44100:32768" becomes 1000 ms and volume 500. The offset in
// ms is taken off each time. Duration must be set before the call, since it decides where the
// envelope is cut.
void TCompositeItem::AddStringVolumeParams(std::u16string_view s, int32_t offset) {
  int64_t prevTime = kNoTime;
  int64_t prevVolume = 0;
  int64_t lastTime = -1;
  bool closed = false;
  TVolumeParams* envelope = nullptr;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find(u',', start);
    if (end == std::u16string_view::npos) end = s.size();
    const std::u16string_view piece = s.substr(start, end - start);
    start = end + 1;
    const size_t colon = piece.find(u':');
    // Pieces without a colon, empty ones included, are skipped; text without any pair adds no
    // envelope.
    if (colon == std::u16string_view::npos) continue;
    const double position = EnvelopeNumber(piece.substr(0, colon));
    const double gain = EnvelopeNumber(piece.substr(colon + 1));
    // Times strictly increase, whatever the positions say.
    int64_t t = RoundEven(position / DEFWAVEFORMAT.nSamplesPerSec * 1000.0);
    // Equal or falling times are moved to 1 ms after the previous one, so two points at 1000
    // become 1000 and 1001.
    if (t <= lastTime) t = lastTime + 1;
    lastTime = t;
    const int64_t a = t - offset;
    int64_t v = RoundEven(gain * 1000.0 / 65536.0);
    if (closed) continue;
    if (a < Duration) {
      if (!envelope) envelope = AddVolumeParams();
      envelope->AddPoint(SaturateInt32(a), SaturateInt32(v));
      prevTime = a;
      prevVolume = v;
    } else {
      // The envelope ends at the item's end, with the volume the line would have there.
      if (prevTime != kNoTime) {
        // Takes the share of the last stretch that lies inside the item. With Duration 1500, a
        // previous point of volume 1000 at 1000 ms and this one of volume 0 at 2000 ms, x is 0.5
        // and the closing volume is 500.
        const float x = a > prevTime ? float(Duration - prevTime) / float(a - prevTime) : 0.0f;
        v = int64_t(std::nearbyint(float(v - prevVolume) * x + float(prevVolume)));
      }
      if (!envelope) envelope = AddVolumeParams();
      envelope->AddPoint(Duration, SaturateInt32(v));
      closed = true;
    }
  }
}

bool TCompositeItem::LoadFromIni(TIniFile* ini, int32_t index) {
  const std::u16string section = IntToStr(index);
  FileName = ini->ReadString(section, u"FileName", u"");
  // A missing file name is how SetParamStr notices that there are no more items. On false, here or
  // from the envelopes, the item may be half filled and should be dropped.
  if (FileName.empty()) return false;
  TimeLine = ini->ReadInteger(section, u"TimeLine", 0);
  BeginTime = ini->ReadInteger(section, u"BeginTime", 0);
  Duration = ini->ReadInteger(section, u"Duration", 0);
  Reverse = ini->ReadBool(section, u"Reverse", false);
  return Envelopes->LoadFromIni(ini, section);
}

void TCompositeItem::SaveToIni(TIniFile* ini, int32_t index, uint32_t timeOffset) {
  const std::u16string section = IntToStr(index);
  WriteStr(ini, section, u"FileName", FileName);
  // Adding as unsigned makes a sum beyond the 32-bit range wrap, where signed overflow would be
  // undefined.
  WriteInt(ini, section, u"TimeLine", int32_t(uint32_t(TimeLine) + timeOffset));
  WriteInt(ini, section, u"BeginTime", BeginTime);
  WriteInt(ini, section, u"Duration", Duration);
  // Reverse is written only when set. When it is not, a key left by an earlier save into the same
  // section has to go, or the item would load as reversed.
  if (Reverse) {
    WriteStr(ini, section, u"Reverse", u"1");
  } else if (TIniItem* item = FindIdent(ini->FindSection(section), u"Reverse")) {
    if (item->Remove()) Free(item);
  }
  Envelopes->SaveToIni(ini, section);
}

// ---------------------------------------------------------------------------------------------
// TCompositeParams

void TCompositeParams::Dispose() {
  // The items are raw pointers that nothing else here releases, so they must be freed before the
  // base class finishes.
  Clear(true);
  TRefObject::Dispose();
}

TRef<TCompositeItem> TCompositeParams::AllocCompositeItem() {
  return New<TCompositeItem>();
}

TCompositeItem* TCompositeParams::Add(std::u16string_view fileName, uint32_t timeLine) {
  TRef<TCompositeItem> item = AllocCompositeItem();
  item->FileName = std::u16string(fileName);
  item->TimeLine = int32_t(timeLine);
  // Detach hands the reference over to the list; from here DeleteItem or Clear(true) has to free
  // the item. The returned pointer is valid until then.
  FItems.push_back(item.Detach());
  return FItems.back();
}

void TCompositeParams::DeleteItem(TCompositeItem* item) {
  const auto it = std::find(FItems.begin(), FItems.end(), item);
  // An item that is not in this track is left alone and not freed.
  if (it == FItems.end()) return;
  FItems.erase(it);
  Free(item);
}

void TCompositeParams::Clear(bool freeItems) {
  // The list is emptied before any item is freed, so it never holds pointers to freed items. With
  // freeItems false the items live on and the caller must already have their pointers. The main
  // envelopes are dropped in either case.
  std::vector<TCompositeItem*> items = std::exchange(FItems, {});
  if (freeItems) {
    for (TCompositeItem* item : items) Free(item);
  }
  FMainEnvelopes.Reset();
}

TCompositeItem* TCompositeParams::GetItem(int32_t index) const {
  return index >= 0 && index < GetCount() ? FItems[size_t(index)] : nullptr;
}

TVolumeParams* TCompositeParams::AddVolumeParams() {
  if (!FMainEnvelopes) FMainEnvelopes = New<TVolumeParamsList>(false);
  return FMainEnvelopes->Add();
}

// Writing also removes the items' temporary fades, so format their envelopes again before using
// them for gains after this call.
std::u16string TCompositeParams::GetParamStr() {
  // Written straight as text: a track of a few hundred items would otherwise build and free a tree
  // of thousands of sections (one per envelope point) for every slide of a show.
  TTrackTextWriter w;
  w.Section(u"Main");
  w.Int(u"Duration", Duration);
  for (int32_t i = 0; i < GetCount(); ++i) {
    TCompositeItem* item = FItems[size_t(i)];
    const std::u16string section = IntToStr(i);
    w.Section(section);
    w.Str(u"FileName", item->FileName);
    w.Int(u"TimeLine", item->TimeLine);
    w.Int(u"BeginTime", item->BeginTime);
    w.Int(u"Duration", item->Duration);
    if (item->Reverse) w.Str(u"Reverse", u"1");
    w.Envelopes(item->Envelopes.Get(), section);
  }
  if (FMainEnvelopes && FMainEnvelopes->GetCount() > 0) {
    w.Section(u"MainVolume");
    w.Envelopes(FMainEnvelopes.Get(), u"MainVolume");
  }
  std::u16string result(COMPOSITE_GUID);
  result += w.Text;
  return result;
}

// Replaces the whole content with one text or several written one after the other. Segments of
// 5000 and 3000 ms give a Duration of 8000, and an item at 1000 in the second one moves to 6000.
// On false the former content is gone and part of the new one may remain.
bool TCompositeParams::SetParamStr(std::u16string_view s) {
  Clear(true);
  // Every segment's items go into one tree, at running indices and after the segments before them.
  TRef<TIniFile> joint = New<TIniFile>();
  int64_t total = 0;
  int32_t index = 0;
  int64_t envelopes = 0;
  std::u16string_view rest = s;
  while (rest.starts_with(COMPOSITE_GUID)) {
    rest.remove_prefix(COMPOSITE_GUID.size());
    // Without a further segment the search gives npos, and substr then takes all the rest.
    // Otherwise rest begins with a GUID again; each turn removes at least one GUID, so the loop
    // ends.
    const std::u16string_view segment = rest.substr(0, NextSegment(rest));
    rest.remove_prefix(segment.size());
    TRef<TIniFile> part = New<TIniFile>();
    // A segment that does not parse is passed over: it adds no items and does not shift the ones
    // after it.
    if (!part->LoadFromValueString(StringToByteString(segment))) continue;
    for (int32_t i = 0;; ++i) {
      // An item over the budget ends this segment's items, but its duration below still counts, so
      // later segments keep their place.
      if (!FitsEnvelopeBudget(part.Get(), IntToStr(i), envelopes)) break;
      TRef<TCompositeItem> item = AllocCompositeItem();
      if (!item->LoadFromIni(part.Get(), i)) break;
      // The shared index gives items of later segments new section numbers; with their own, which
      // start at 0 again, they would overwrite earlier ones.
      item->SaveToIni(joint.Get(), index++, uint32_t(uint64_t(total)));
    }
    total += part->ReadInteger(u"Main", u"Duration", 0);
    WriteInt(joint.Get(), u"Main", u"Duration", int32_t(uint32_t(uint64_t(total))));
    if (part->FindSection(u"MainVolume") && FitsEnvelopeBudget(part.Get(), u"MainVolume", envelopes)) {
      TRef<TVolumeParamsList> main = New<TVolumeParamsList>(false);
      main->LoadFromIni(part.Get(), u"MainVolume");
      main->SaveToIni(joint.Get(), u"MainVolume");
    }
  }
  Duration = joint->ReadInteger(u"Main", u"Duration", 0);
  for (int32_t i = 0;; ++i) {
    TRef<TCompositeItem> item = AllocCompositeItem();
    if (!item->LoadFromIni(joint.Get(), i)) break;
    FItems.push_back(item.Detach());
  }
  if (joint->FindSection(u"MainVolume")) {
    FMainEnvelopes = New<TVolumeParamsList>(false);
    FMainEnvelopes->LoadFromIni(joint.Get(), u"MainVolume");
  }
  // A track needs both a positive duration and an item to count as loaded; text that does not
  // start with the GUID has neither.
  return Duration >= 1 && GetCount() > 0;
}

void TCompositeParams::GetMediaInfo(TMediaInfo& info) const {
  // The reset clears whatever the caller's structure held, so fields not set below have their
  // defaults.
  info = TMediaInfo{};
  info.MediaType = mtComposite;
  info.Duration = Duration;
  info.Format = DEFWAVEFORMAT;
}

void TCompositeParams::Log() const {
  StdDebugOut(u"CompositeParams: ", GetCount());
  for (int32_t i = 0; i < GetCount(); ++i) {
    const TCompositeItem* item = FItems[size_t(i)];
    // Items are numbered from 1 in the log but from 0 in GetItem and in the section names.
    StdDebugOut(u"item" + IntToStr(i + 1) + u" (" + IntToStr(item->TimeLine) + u",  " +
                IntToStr(item->BeginTime) + u")  " + item->FileName);
  }
}

}  // namespace orv
