/*
 * Parses IPTC data sets from a JPEG or a bare stream into nine per-record sections and decodes
 * them on request. Loading from a JPEG finds the block and passes it to LoadFromStream, which
 * clears the sections and lets AddFromStream append tags in stream order. The typed getters then
 * look tags up by number in a section and convert their bytes at each call. Tags point back to
 * their section and sections to their data object, which is how a tag learns the text encoding and
 * reports changes. Each section's sorted flag lets Find stop early, so code that changes the order
 * must keep it truthful.
 */
#include "imaging/BRXExifIPTC.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "foundation/qxGuards.h"
#include "foundation/qxStringUtils.h"
#include "foundation/veVuvaZedada.h"
#include "foundation/vuZivuvoRadez.h"

namespace orv {

namespace {

constexpr int32_t CodePageUTF8 = 65001;
constexpr int32_t CodePageDefault = 0;

std::u16string Decimal(int64_t v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

bool IsBinaryNumberDataSet(TIPTCSectionID record, TIPTCTagID id) {
  if (record == 1) return id == 0 || id == 20 || id == 22 || id == 120 || id == 122;
  return record == 2 && id == 0;
}

// A whole decimal integer (an optional sign, then digits only).
bool ParseInt(std::u16string_view text, int32_t& value) {
  std::string s;
  for (char16_t c : text) {
    // The test precedes the narrowing cast, which would otherwise turn U+0131 into 0x31, the digit
    // 1.
    if (c > 127) return false;
    s += static_cast<char>(c);
  }
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // std::from_chars accepts a leading minus but no plus, so the plus is skipped here.
  if (first != last && *first == '+') ++first;
  if (first == last) return false;
  auto [ptr, ec] = std::from_chars(first, last, value);
  // Overflow shows in ec, and trailing characters as in "12a" leave ptr short of the end; both
  // reject the text.
  return ec == std::errc() && ptr == last;
}

// Days since 30 December 1899 of a valid civil date.
int64_t DayCount(int64_t y, int64_t m, int64_t d) {
  // January and February count as the end of the preceding year, which puts the leap day last in
  // the shifted year. For 1 January 1970, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080;
  // 4 * 146097 + 135080 - 719468 is 0, so the result is 25569.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t daysFrom1970 = era * 146097 + doe - 719468;
  return daysFrom1970 + 25569;
}

// The month must be 1 to 12, because it indexes the table; GetDateValue checks it before calling.
// February has 29 days in 2000 but 28 in 1900.
int32_t DaysInMonth(int32_t y, int32_t m) {
  static const int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) return 29;
  return days[m - 1];
}

// Reads a big-endian number of width bytes.
uint32_t ReadBE(TStream* stream, int32_t width) {
  uint32_t v = 0;
  for (int32_t i = 0; i < width; ++i) v = (v << 8) | stream->ReadByte();
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tags

TIPTCTag::TIPTCTag(TIPTCSection* section, TIPTCTagID id) : FID(id), FSection(section) {}

void TIPTCTag::Dispose() {
  // Leaving the list before the data goes keeps the section from holding a pointer to a disposed
  // tag. After TIPTCSection::Delete the section pointer is already null and this step is skipped.
  if (FSection) FSection->Unlink(this);
  FData.clear();
  FDataSize = 0;
  TRefObject::Dispose();
}

std::u16string TIPTCTag::ReadString() const {
  // The encoding is looked up at each read, not stored with the tag, so a change of the owner's
  // flag also changes how tags loaded earlier are decoded.
  bool utf8 = FSection && FSection->Owner() && FSection->Owner()->UTF8Encoded();
  if (FDataSize == 0) return {};
  return DecodeString(Data(), 0, FDataSize, utf8 ? CodePageUTF8 : CodePageDefault);
}

std::u16string TIPTCTag::GetAsString() const {
  if (FSection && IsBinaryNumberDataSet(FSection->ID(), FID)) {
    const uint8_t* d = FData.data();
    switch (FDataSize) {
      case 1:
        return Decimal(d[0]);
      case 2:
        // The bytes 01 02 give 258.
        return Decimal((d[0] << 8) | d[1]);
      case 4:
        // The shifts are done unsigned so that a high first byte does not overflow a signed int;
        // FF FF FF FF comes out as -1.
        return Decimal(static_cast<int32_t>((uint32_t(d[0]) << 24) | (uint32_t(d[1]) << 16) |
                                            (uint32_t(d[2]) << 8) | uint32_t(d[3])));
      default:
        break;
    }
  }
  return ReadString();
}

int32_t TIPTCTag::GetIndex() const {
  if (!FSection) return -1;
  const auto& tags = FSection->FTags;
  auto it = std::find(tags.begin(), tags.end(), this);
  return it == tags.end() ? -1 : static_cast<int32_t>(it - tags.begin());
}

void TIPTCTag::UpdateData(int32_t size, const uint8_t* buffer) {
  size = std::max(size, 0);
  // The copy is complete before FData is replaced, so buffer may point into this tag's own bytes.
  // A null buffer with a positive size yields that many zero bytes.
  TBytes copy(buffer && size > 0 ? buffer : nullptr, buffer && size > 0 ? buffer + size : nullptr);
  copy.resize(static_cast<size_t>(size));
  FData = std::move(copy);
  FDataSize = size;
  Changed(ctData);
}

void TIPTCTag::UpdateData(int32_t size, TStream* stream) {
  int64_t left = std::max<int64_t>(0, stream->GetSize() - stream->GetPosition());
  // The size is limited to what the stream still holds before anything is allocated, and a
  // negative size becomes 0.
  size = static_cast<int32_t>(std::clamp<int64_t>(size, 0, left));
  TBytes bytes(static_cast<size_t>(size));
  int32_t got = size > 0 ? stream->ReadFully(bytes, 0, size) : 0;
  bytes.resize(static_cast<size_t>(got));
  FData = std::move(bytes);
  FDataSize = got;
  Changed(ctData);
}

void TIPTCTag::Changed(TChangeType changeType) {
  if (!FSection) return;
  FSection->FModified = true;
  // A new ID clears the flag even if the order happens to hold, and Find then scans the whole list
  // until Sort runs.
  if (changeType == ctID) FSection->FSorted = false;
}

void TIPTCTag::SetID(TIPTCTagID value) {
  if (value == FID) return;
  FID = value;
  Changed(ctID);
}

bool TEnumerator1::MoveNext() {
  // The count is read again at each step, so tags appended during the walk are visited too.
  if (FIndex + 1 >= FSection->GetTagCount()) return false;
  ++FIndex;
  return true;
}

TIPTCTag* TEnumerator1::GetCurrent() const {
  return FSection->GetTag(FIndex);
}

// ---------------------------------------------------------------------------------------------
// Sections

TIPTCSection::TIPTCSection(TIPTCData* owner, TIPTCSectionID id) : FID(id), FOwner(owner) {}

void TIPTCSection::Dispose() {
  Clear();
  TRefObject::Dispose();
}

void TIPTCSection::Unlink(TIPTCTag* tag) {
  auto it = std::find(FTags.begin(), FTags.end(), tag);
  if (it != FTags.end()) FTags.erase(it);
  // With the back pointer cleared, a later Dispose of the tag does not come back here.
  tag->FSection = nullptr;
}

// Equal neighbours count as ascending, as do empty and one-tag lists: 5, 25, 25, 80 passes and 25,
// 5 does not.
bool TIPTCSection::IDsAscend() const {
  for (size_t i = 1; i < FTags.size(); ++i)
    if (FTags[i]->FID < FTags[i - 1]->FID) return false;
  return true;
}

TIPTCTag* TIPTCSection::Add(TIPTCTagID id) {
  if (id == 0) return Append(id);
  int32_t index = 0;
  // The search runs from the end for a smaller ID, so a duplicate goes ahead of its equals. Adding
  // 25 to 5, 25, 25, 80 stops at the 5 and inserts at index 1. With no smaller ID the tag goes to
  // the front.
  for (int32_t i = GetTagCount() - 1; i >= 0; --i)
    if (FTags[i]->FID < id) {
      index = i + 1;
      break;
    }
  return Insert(index, id);
}

TIPTCTag* TIPTCSection::Append(TIPTCTagID id) {
  return Insert(GetTagCount(), id);
}

TIPTCTag* TIPTCSection::Insert(int32_t index, TIPTCTagID id) {
  if (index < 0 || index > GetTagCount()) {
    ORV_ASSERT_FAIL("IPTC tag index out of range");
    return nullptr;
  }
  // The order breaks when a neighbour of the new place is on the wrong side of the new ID.
  if (FSorted &&
      ((index < GetTagCount() && FTags[index]->FID < id) || (index > 0 && FTags[index - 1]->FID > id)))
    FSorted = false;
  // The local reference frees the tag if the list insertion throws. Detach afterwards leaves that
  // reference to the list, so the returned pointer is borrowed and callers must not release it.
  TRef<TIPTCTag> tag = New<TIPTCTag>(this, id);
  FTags.insert(FTags.begin() + index, tag.Get());
  FModified = true;
  return tag.Detach();
}

TIPTCTag* TIPTCSection::AddOrUpdate(TIPTCTagID id, int32_t size, const uint8_t* data) {
  TIPTCTag* tag = nullptr;
  // With duplicates present, only the first tag in list order is updated.
  if (!Find(id, tag)) tag = Add(id);
  tag->UpdateData(size, data);
  return tag;
}

bool TIPTCSection::Find(TIPTCTagID id, TIPTCTag*& tag) const {
  tag = nullptr;
  for (TIPTCTag* t : FTags) {
    if (t->FID == id) {
      tag = t;
      return true;
    }
    // Stopping early is right only while FSorted is true to the list; a stale flag would hide tags
    // that stand after a larger ID.
    if (FSorted && t->FID > id) break;
  }
  return false;
}

// With the default minSize of 1 a tag without data counts as absent; 0 tests for presence alone.
bool TIPTCSection::TagExists(TIPTCTagID id, int32_t minSize) const {
  TIPTCTag* tag = nullptr;
  return Find(id, tag) && tag->DataSize() >= minSize;
}

std::u16string TIPTCSection::GetStringValue(TIPTCTagID id) const {
  TIPTCTag* tag = nullptr;
  return Find(id, tag) ? tag->ReadString() : std::u16string();
}

TStringDynArray TIPTCSection::GetRepeatableValue(TIPTCTagID id) const {
  TStringDynArray result;
  for (TIPTCTag* t : FTags)
    if (t->FID == id) result.push_back(t->GetAsString());
  return result;
}

void TIPTCSection::GetRepeatableValue(TIPTCTagID id, IStrings* dest, bool clearDestFirst) const {
  if (clearDestFirst) dest->Clear();
  for (const std::u16string& s : GetRepeatableValue(id)) dest->Add(s);
}

void TIPTCSection::GetRepeatablePairs(TIPTCTagID keyID, TIPTCTagID valueID, IStrings* dest,
                                      bool clearDestFirst) const {
  TStringDynArray keys = GetRepeatableValue(keyID);
  TStringDynArray values = GetRepeatableValue(valueID);
  // Keys and values are matched by position alone: keys A, B with the single value x give "A=x"
  // and "B=".
  size_t n = std::max(keys.size(), values.size());
  keys.resize(n);
  values.resize(n);
  if (clearDestFirst) dest->Clear();
  for (size_t i = 0; i < n; ++i) dest->Add(keys[i] + u"=" + values[i]);
}

double TIPTCSection::GetDateValue(TIPTCTagID id) const {
  std::u16string text = GetStringValue(id);
  // Only the first eight code units are read and anything after them is ignored. "20240229" passes
  // the leap-year check and gives 45351.
  if (text.size() < 8) return 0;
  int32_t y = 0, m = 0, d = 0;
  if (!ParseInt(std::u16string_view(text).substr(0, 4), y) ||
      !ParseInt(std::u16string_view(text).substr(4, 2), m) ||
      !ParseInt(std::u16string_view(text).substr(6, 2), d))
    return 0;
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return 0;
  return static_cast<double>(DayCount(y, m, d));
}

TIPTCPriority TIPTCSection::GetPriorityValue(TIPTCTagID id) const {
  TIPTCTag* tag = nullptr;
  if (!Find(id, tag) || tag->DataSize() != 1) return ipTagMissing;
  // The byte is an ASCII digit, and the scale runs against the enumeration: '1' is the highest
  // priority and '8' the lowest. A raw byte of value 5 is not a digit and counts as missing.
  switch (tag->Data()[0]) {
    case '8':
      return ipLowest;
    case '7':
      return ipVeryLow;
    case '6':
      return ipLow;
    case '5':
      return ipNormal;
    case '4':
      return ipNormalHigh;
    case '3':
      return ipHigh;
    case '2':
      return ipVeryHigh;
    case '1':
      return ipHighest;
    case '9':
      return ipUserDefined;
    case '0':
      return ipReserved;
    default:
      return ipTagMissing;
  }
}

int32_t TIPTCSection::Remove(TIPTCTagID id) {
  TIPTCTagIDs ids;
  ids.set(id);
  return Remove(ids);
}

int32_t TIPTCSection::Remove(const TIPTCTagIDs& ids) {
  int32_t lowest = -1;
  // Going from the end keeps the indexes still to be visited valid, and the last one deleted is
  // the lowest. Removing 25 from 5, 25, 25, 80 deletes index 2, then 1, and returns 1.
  for (int32_t i = GetTagCount() - 1; i >= 0; --i)
    if (ids.test(FTags[i]->FID)) {
      Delete(i);
      lowest = i;
    }
  return lowest;
}

void TIPTCSection::Delete(int32_t index) {
  if (index < 0 || index >= GetTagCount()) {
    ORV_ASSERT_FAIL("IPTC tag index out of range");
    return;
  }
  TIPTCTag* tag = FTags[index];
  // Unlinking first clears the tag's section pointer, so its Dispose does not search the list
  // again.
  Unlink(tag);
  Free(tag);
  FModified = true;
  // A list of at most one tag is in order whatever it held before.
  if (FTags.size() <= 1) FSorted = true;
}

void TIPTCSection::Clear() {
  // Emptying a section that has tags leaves it modified and sorted; an empty one keeps its flags.
  for (int32_t i = GetTagCount() - 1; i >= 0; --i) Delete(i);
}

void TIPTCSection::Move(int32_t fromIndex, int32_t toIndex) {
  if (fromIndex == toIndex) return;
  if (fromIndex < 0 || fromIndex >= GetTagCount() || toIndex < 0 || toIndex >= GetTagCount()) {
    ORV_ASSERT_FAIL("IPTC tag index out of range");
    return;
  }
  TIPTCTag* tag = FTags[fromIndex];
  FTags.erase(FTags.begin() + fromIndex);
  // toIndex counts in the list after the removal: moving 0 to 2 in A, B, C gives B, C, A.
  FTags.insert(FTags.begin() + toIndex, tag);
  FModified = true;
  FSorted = false;
}

void TIPTCSection::Sort() {
  if (FSorted) return;
  // The sort must be stable, because repeated tags carry meaning in their order and
  // GetRepeatablePairs matches them by position.
  std::stable_sort(FTags.begin(), FTags.end(),
                   [](const TIPTCTag* a, const TIPTCTag* b) { return a->FID < b->FID; });
  FModified = true;
  FSorted = true;
}

TIPTCTag* TIPTCSection::GetTag(int32_t index) const {
  // An index outside the list gives null without an assertion, so an enumerator asked before its
  // first MoveNext answers null.
  if (index < 0 || index >= GetTagCount()) return nullptr;
  return FTags[index];
}

bool TEnumerator2::MoveNext() {
  // FID already names the first section, so the first call only marks the start.
  if (!FStarted) {
    FStarted = true;
    return true;
  }
  if (FID >= 9) return false;
  ++FID;
  return true;
}

TIPTCSection* TEnumerator2::GetCurrent() const {
  return FOwner->GetSection(static_cast<TIPTCSectionID>(FID));
}

// ---------------------------------------------------------------------------------------------
// The data

TIPTCData::TIPTCData() {
  // Record r lives at index r - 1, which the lookups below rely on.
  for (int32_t i = 0; i < 9; ++i) FSections[i] = New<TIPTCSection>(this, static_cast<TIPTCSectionID>(i + 1));
}

void TIPTCData::Dispose() {
  for (TRef<TIPTCSection>& s : FSections) s = nullptr;
  TRefObject::Dispose();
}

void TIPTCData::Clear() {
  for (TRef<TIPTCSection>& s : FSections) s->Clear();
}

void TIPTCData::LoadFromJPEG(TStream* stream) {
  try {
    IJPEGHeaderParser parser = JPEGHeader(stream, JPEGMarkers({0xED}), soReference);
    while (parser->MoveNext()) {
      TAdobeApp13Enumerator blocks = parser->GetCurrent()->GetEnumerator();
      while (blocks.MoveNext()) {
        if (blocks.Current()->HasIPTCData()) {
          TMemoryStream2* data = blocks.Current()->GetData();
          data->SetPosition(0);
          LoadFromStream(data);
          // Only the first block with IPTC data is used; later ones are not merged in.
          return;
        }
      }
    }
    // A JPEG without such a block also empties the object, so no data of an earlier load remains.
    Clear();
  } catch (const std::exception&) {
    // A failure midway may leave tags already appended, which are dropped here.
    Clear();
  }
}

void TIPTCData::LoadFromJPEG(const std::u16string& fileName) {
  TRef<TStream> stream;
  try {
    stream = New<TFileStream>(fileName, am_Read, dm_DenyNone, om_OpenExisting);
  } catch (const std::exception&) {
    Clear();
    return;
  }
  LoadFromJPEG(stream.Get());
}

void TIPTCData::LoadFromStream(TStream* stream) {
  Clear();
  bool savedUTF8 = FUTF8Encoded;
  // Each load starts from the configured default, so a UTF-8 marker met in an earlier load does
  // not carry over. If the stream yields no tags, the previous flag is put back.
  FUTF8Encoded = FAlwaysAssumeUTF8Encoding;
  AddFromStream(stream);
  if (GetEmpty()) FUTF8Encoded = savedUTF8;
  for (TRef<TIPTCSection>& s : FSections) {
    // Appending has marked the sections modified and never sets the sorted flag, so both are
    // settled only after the whole read. An exception from AddFromStream skips this step.
    s->FModified = false;
    s->FSorted = s->IDsAscend();
  }
}

void TIPTCData::AddFromStream(TStream* stream) {
  // Five bytes are the shortest data set: marker, record, number and a two-byte size. Fewer
  // remaining bytes end the loop without an error.
  const int64_t end = stream->GetSize() - 5;
  while (stream->GetPosition() <= end) {
    if (stream->ReadByte() != NewIPTCTagMarker) {
      // The stream is left on the first byte that is not a marker, and the tags read so far stay.
      stream->SetPosition(stream->GetPosition() - 1);
      break;
    }
    uint8_t record = stream->ReadByte();
    // The record number becomes an array index below, so it is checked first.
    if (record == 0 || record > 9)
      throw EInvalidIPTCData("Invalid IPTC record number (" + std::to_string(record) + ")");
    TIPTCTagID id = stream->ReadByte();
    uint32_t length = stream->ReadWordBE();
    if (length & 0x8000) {
      // A size word of 0x8004 gives width 4, and the real length is then read from the next four
      // bytes.
      uint32_t width = length & 0x7FFF;
      if (width != 1 && width != 2 && width != 4)
        throw EInvalidIPTCData("Invalid IPTC tag size field (" + std::to_string(width) + ")");
      length = ReadBE(stream, static_cast<int32_t>(width));
    }
    // Append rather than Add keeps stream order, even when the numbers do not ascend.
    TIPTCTag* tag = FSections[record - 1]->Append(id);
    // A tag whose data cannot be read leaves the section again.
    auto drop = MakeScopeGuard([tag] { Free(tag); });
    // At most the bytes the stream still holds: a forged length allocates nothing it does not back.
    int64_t left = std::max<int64_t>(0, stream->GetSize() - stream->GetPosition());
    tag->UpdateData(static_cast<int32_t>(std::min<int64_t>(length, left)), stream);
    drop.Dismiss();
    if (record == 1 && id == 90 && tag->DataSize() == 3) {
      std::span<const uint8_t> d = tag->Data();
      // Escape, percent, G is the ISO 2022 sequence that selects UTF-8. The flag is only ever set
      // here, and it governs tags read before this one as well.
      if (d[0] == 0x1B && d[1] == '%' && d[2] == 'G') FUTF8Encoded = true;
    }
  }
}

std::u16string TIPTCData::GetApplicationString(TIPTCTagID id) const {
  return FSections[1]->GetStringValue(id);
}

TStringDynArray TIPTCData::GetApplicationStrings(TIPTCTagID id) const {
  return FSections[1]->GetRepeatableValue(id);
}

std::u16string TIPTCData::GetEnvelopeString(TIPTCTagID id) const {
  return FSections[0]->GetStringValue(id);
}

double TIPTCData::GetDate(int32_t index) const {
  int32_t record = index & 0xFFFF;
  int32_t dataSet = (index >> 16) & 0xFFFF;
  // DateIndex(2, 55) is 3604482, which splits back into record 2 and data set 55. Larger data set
  // numbers are refused because the cast to eight bits would wrap them onto another tag.
  if (record < 1 || record > 9 || dataSet > 255) return 0;
  return FSections[record - 1]->GetDateValue(static_cast<TIPTCTagID>(dataSet));
}

TIPTCPriority TIPTCData::GetEnvelopePriority() const {
  return FSections[0]->GetPriorityValue(60);
}

TIPTCPriority TIPTCData::GetUrgency() const {
  return FSections[1]->GetPriorityValue(10);
}

TIPTCActionAdvised TIPTCData::GetActionAdvised() const {
  int32_t v = 0;
  // The whole text must be a number, so "01" gives iaObjectKill while "1 " counts as missing.
  if (ParseInt(GetApplicationString(42), v) && v >= 1 && v <= 99) return static_cast<TIPTCActionAdvised>(v);
  return iaTagMissing;
}

TIPTCImageOrientation TIPTCData::GetImageOrientation() const {
  TIPTCTag* tag = nullptr;
  if (!FSections[1]->Find(131, tag) || tag->DataSize() != 1) return ioTagMissing;
  uint8_t c = tag->Data()[0];
  // Lower-case letters are folded, so 'l' becomes ioLandscape; other bytes are returned unchanged
  // and may match no named value.
  if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
  return static_cast<TIPTCImageOrientation>(c);
}

void TIPTCData::GetKeywords(IStrings* dest) const {
  FSections[1]->GetRepeatableValue(25, dest, true);
}

void TIPTCData::GetBylineValues(IStrings* dest) const {
  // Each line joins a byline with the title at the same position.
  FSections[1]->GetRepeatablePairs(80, 85, dest, true);
}

void TIPTCData::GetContentLocationValues(IStrings* dest) const {
  FSections[1]->GetRepeatablePairs(26, 27, dest, true);
}

bool TIPTCData::GetEmpty() const {
  for (const TRef<TIPTCSection>& s : FSections)
    if (s->GetTagCount() > 0) return false;
  return true;
}

bool TIPTCData::GetModified() const {
  // The state is gathered from the sections at each call; one modified section is enough.
  for (const TRef<TIPTCSection>& s : FSections)
    if (s->Modified()) return true;
  return false;
}

TIPTCSection* TIPTCData::GetSection(TIPTCSectionID id) const {
  if (id < 1 || id > 9) {
    ORV_ASSERT_FAIL("IPTC record number out of range");
    return nullptr;
  }
  return FSections[id - 1].Get();
}

IJPEGSegment TIPTCData::CreateIPTCSegment() const {
  IAdobeBlock block = CreateAdobeBlock(0x0404, "", nullptr);
  return CreateAdobeApp13Segment(std::span<const IAdobeBlock>(&block, 1));
}

std::u16string GetIPTCMultiString(const TStringDynArray& values) {
  if (values.empty()) return {};
  return TrimLeft(TrimRight(values[0]));
}

std::u16string BinToHexStr(const uint8_t* bytes, int32_t count) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  std::u16string s;
  for (int32_t i = 0; i < count; ++i) {
    // The high half of the byte comes first, so 0x1C becomes "1C". A count of zero or less reads
    // nothing and gives an empty string.
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

}  // namespace orv
