#pragma once
// IPTC-IIM data of a JPEG picture: the data sets (record, data-set number, bytes) of the first
// image-resource block of type 0x0404 in an APP13 segment, kept per record in file order and read as
// text, lists, dates and enumerations. Text objects answer their IPTC macro keys from record 2.
//
// A data set in the stream: 0x1C, record (1..9), data-set number, big-endian 16-bit size; with bit 15
// set the low 15 bits say how many bytes (1, 2 or 4) of a big-endian length follow. A data set whose
// length runs past the end of the stream holds the bytes that were there, never more, so a forged
// length cannot make the reader allocate memory the file does not back.

#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "foundation/qxStrings.h"
#include "foundation/wpExceptions.h"
#include "imaging/BRXExifJpegUtils.h"

namespace orv {

using TIPTCSectionID = uint8_t;  // 1..9
using TIPTCTagID = uint8_t;
using TIPTCTagIDs = std::bitset<256>;
using TStringDynArray = std::vector<std::u16string>;

enum TIPTCPriority : uint8_t {
  ipTagMissing,
  ipLowest,
  ipVeryLow,
  ipLow,
  ipNormal,
  ipNormalHigh,
  ipHigh,
  ipVeryHigh,
  ipHighest,
  ipUserDefined,
  ipReserved
};

// The data set holds a number from 1 to 99; the named values are the ones IIM defines.
enum TIPTCActionAdvised : uint8_t {
  iaTagMissing,
  iaObjectKill,
  iaObjectReplace,
  iaObjectAppend,
  iaObjectReference
};

// The upper-cased byte of the data set; the named values are the ones IIM defines.
enum TIPTCImageOrientation : uint8_t {
  ioTagMissing = 0,
  ioLandscape = 'L',
  ioPortrait = 'P',
  ioSquare = 'S'
};

enum TChangeType : uint8_t { ctID, ctData };

ORV_DECLARE_EXCEPTION(EInvalidIPTCData, Exception);

class TIPTCSection;
class TIPTCData;

// One data set. It lives in its section's list, which holds one reference to it.
class TIPTCTag : public TRefObject {
 public:
  TIPTCTag(TIPTCSection* section, TIPTCTagID id);
  // Leaves its section's list and frees the data.
  void Dispose() override;

  // The binary number data sets (1:0, 1:20, 1:22, 1:120, 1:122, 2:0) of 1, 2 or 4 bytes in decimal
  // (unsigned byte, unsigned 16-bit, signed 32-bit, big-endian); everything else ReadString.
  std::u16string GetAsString() const;
  // The bytes decoded as UTF-8 when the data are UTF8Encoded, else in the default code page.
  std::u16string ReadString() const;
  // Position in the section, -1 without one.
  int32_t GetIndex() const;
  void UpdateData(int32_t size, const uint8_t* buffer);
  // Reads size bytes from the stream's position; a stream that ends early leaves the bytes it had.
  void UpdateData(int32_t size, TStream* stream);
  // Marks the section modified, and unsorted for ctID.
  void Changed(TChangeType changeType);

  std::span<const uint8_t> Data() const { return {FData.data(), static_cast<size_t>(FDataSize)}; }
  int32_t DataSize() const { return FDataSize; }
  TIPTCTagID ID() const { return FID; }
  void SetID(TIPTCTagID value);
  TIPTCSection* Section() const { return FSection; }

 private:
  friend class TIPTCSection;

  TBytes FData;
  int32_t FDataSize = 0;
  TIPTCTagID FID;
  TIPTCSection* FSection;  // the owner, not counted; nil once the tag left it
};

// The tags of one section in list order.
class TEnumerator1 {
 public:
  explicit TEnumerator1(TIPTCSection* section) : FSection(section) {}
  bool MoveNext();
  TIPTCTag* GetCurrent() const;

 private:
  int32_t FIndex = -1;
  TIPTCSection* FSection;
};

// One record's data sets.
class TIPTCSection : public TRefObject {
 public:
  TIPTCSection(TIPTCData* owner, TIPTCSectionID id);
  void Dispose() override;

  // Inserted after the last tag with a smaller ID; ID 0 goes to the end.
  TIPTCTag* Add(TIPTCTagID id);
  TIPTCTag* Append(TIPTCTagID id);
  // index 0..count; any other fails an assertion and gives nil.
  TIPTCTag* Insert(int32_t index, TIPTCTagID id);
  // The existing tag with that ID (or a new one from Add) receives a copy of the data.
  TIPTCTag* AddOrUpdate(TIPTCTagID id, int32_t size, const uint8_t* data);
  // The first tag with that ID in list order; a sorted section stops at the first larger ID.
  bool Find(TIPTCTagID id, TIPTCTag*& tag) const;
  bool TagExists(TIPTCTagID id, int32_t minSize = 1) const;

  std::u16string GetStringValue(TIPTCTagID id) const;
  TStringDynArray GetRepeatableValue(TIPTCTagID id) const;
  void GetRepeatableValue(TIPTCTagID id, IStrings* dest, bool clearDestFirst = true) const;
  // One line key "=" value per index; the shorter array is extended with empty strings.
  void GetRepeatablePairs(TIPTCTagID keyID, TIPTCTagID valueID, IStrings* dest,
                          bool clearDestFirst = true) const;
  // CCYYMMDD as a day count with 30 December 1899 as day 0; 0 when missing or not a valid date.
  double GetDateValue(TIPTCTagID id) const;
  TIPTCPriority GetPriorityValue(TIPTCTagID id) const;

  // Deletes every tag with a given ID, from the end; the lowest index deleted, or -1.
  int32_t Remove(TIPTCTagID id);
  int32_t Remove(const TIPTCTagIDs& ids);
  void Delete(int32_t index);
  void Clear();
  void Move(int32_t fromIndex, int32_t toIndex);
  void Sort();

  TIPTCTag* GetTag(int32_t index) const;
  int32_t GetTagCount() const { return static_cast<int32_t>(FTags.size()); }
  TEnumerator1 GetEnumerator() { return TEnumerator1(this); }

  bool Sorted() const { return FSorted; }
  TIPTCSectionID ID() const { return FID; }
  bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }
  TIPTCData* Owner() const { return FOwner; }

 private:
  friend class TIPTCTag;
  friend class TIPTCData;

  // Takes the tag out of the list without releasing it.
  void Unlink(TIPTCTag* tag);
  // True when the IDs ascend along the list.
  bool IDsAscend() const;

  bool FSorted = false;
  TIPTCSectionID FID;
  bool FModified = false;
  TIPTCData* FOwner;
  std::vector<TIPTCTag*> FTags;  // one reference each
};

// The nine sections in order 1 to 9.
class TEnumerator2 {
 public:
  explicit TEnumerator2(TIPTCData* owner) : FOwner(owner) {}
  bool MoveNext();
  TIPTCSection* GetCurrent() const;

 private:
  int32_t FID = 1;
  bool FStarted = false;
  TIPTCData* FOwner;
};

class TIPTCData : public TRefObject {
 public:
  TIPTCData();
  void Dispose() override;

  // Reads the first IPTC block of the JPEG; never raises: any failure leaves the data empty.
  void LoadFromJPEG(TStream* stream);
  void LoadFromJPEG(const std::u16string& fileName);
  // Replaces the content with the data sets of a bare IPTC stream; EInvalidIPTCData on bad data.
  void LoadFromStream(TStream* stream);
  // Appends the data sets of the stream; EInvalidIPTCData on bad data (those read before stay).
  void AddFromStream(TStream* stream);
  void Clear();

  std::u16string GetApplicationString(TIPTCTagID id) const;
  TStringDynArray GetApplicationStrings(TIPTCTagID id) const;
  std::u16string GetEnvelopeString(TIPTCTagID id) const;
  // Record in the low 16 bits, data set in the high 16 bits.
  double GetDate(int32_t index) const;
  TIPTCPriority GetEnvelopePriority() const;
  TIPTCPriority GetUrgency() const;
  // The decimal number of 2:42 when it lies between 1 and 99, else iaTagMissing.
  TIPTCActionAdvised GetActionAdvised() const;
  TIPTCImageOrientation GetImageOrientation() const;
  void GetKeywords(IStrings* dest) const;
  void GetBylineValues(IStrings* dest) const;
  void GetContentLocationValues(IStrings* dest) const;
  bool GetEmpty() const;
  bool GetModified() const;
  // 1..9; any other fails an assertion and gives nil.
  TIPTCSection* GetSection(TIPTCSectionID id) const;
  TEnumerator2 GetEnumerator() { return TEnumerator2(this); }
  // An APP13 segment holding one resource block of type 0x0404 with an empty name and no data.
  IJPEGSegment CreateIPTCSegment() const;

  bool AlwaysAssumeUTF8Encoding() const { return FAlwaysAssumeUTF8Encoding; }
  void SetAlwaysAssumeUTF8Encoding(bool value) { FAlwaysAssumeUTF8Encoding = value; }
  bool UTF8Encoded() const { return FUTF8Encoded; }
  void SetUTF8Encoded(bool value) { FUTF8Encoded = value; }

  // Record 1.
  std::u16string Destination() const { return GetEnvelopeString(5); }
  std::u16string ServiceIdentifier() const { return GetEnvelopeString(30); }
  std::u16string EnvelopeNumberString() const { return GetEnvelopeString(40); }
  std::u16string ProductID() const { return GetEnvelopeString(50); }
  TIPTCPriority EnvelopePriority() const { return GetEnvelopePriority(); }
  double DateSent() const { return GetDate(DateIndex(1, 70)); }
  std::u16string UNOCode() const { return GetEnvelopeString(100); }
  // Record 2, texts.
  std::u16string ObjectTypeRef() const { return GetApplicationString(3); }
  std::u16string ObjectAttributeRef() const { return GetApplicationString(4); }
  std::u16string ObjectName() const { return GetApplicationString(5); }
  std::u16string EditStatus() const { return GetApplicationString(7); }
  std::u16string CategoryCode() const { return GetApplicationString(15); }
  std::u16string FixtureIdentifier() const { return GetApplicationString(22); }
  std::u16string SpecialInstructions() const { return GetApplicationString(40); }
  std::u16string OriginatingProgram() const { return GetApplicationString(65); }
  std::u16string ProgramVersion() const { return GetApplicationString(70); }
  std::u16string ObjectCycleCode() const { return GetApplicationString(75); }
  std::u16string City() const { return GetApplicationString(90); }
  std::u16string SubLocation() const { return GetApplicationString(92); }
  std::u16string ProvinceOrState() const { return GetApplicationString(95); }
  std::u16string CountryCode() const { return GetApplicationString(100); }
  std::u16string CountryName() const { return GetApplicationString(101); }
  std::u16string OriginalTransmissionRef() const { return GetApplicationString(103); }
  std::u16string Headline() const { return GetApplicationString(105); }
  std::u16string Credit() const { return GetApplicationString(110); }
  std::u16string Source() const { return GetApplicationString(115); }
  std::u16string CopyrightNotice() const { return GetApplicationString(116); }
  std::u16string CaptionOrAbstract() const { return GetApplicationString(120); }
  std::u16string ImageTypeCode() const { return GetApplicationString(130); }
  std::u16string LanguageIdentifier() const { return GetApplicationString(135); }
  std::u16string AudioTypeCode() const { return GetApplicationString(150); }
  // Record 2, repeatable.
  TStringDynArray SubjectRefs() const { return GetApplicationStrings(12); }
  TStringDynArray SupplementaryCategories() const { return GetApplicationStrings(20); }
  TStringDynArray Keywords() const { return GetApplicationStrings(25); }
  TStringDynArray ContentLocationCodes() const { return GetApplicationStrings(26); }
  TStringDynArray ContentLocationNames() const { return GetApplicationStrings(27); }
  TStringDynArray Bylines() const { return GetApplicationStrings(80); }
  TStringDynArray BylineTitles() const { return GetApplicationStrings(85); }
  TStringDynArray Contacts() const { return GetApplicationStrings(118); }
  TStringDynArray WritersOrEditors() const { return GetApplicationStrings(122); }
  // Record 2, dates.
  double ReleaseDate() const { return GetDate(DateIndex(2, 30)); }
  double ExpirationDate() const { return GetDate(DateIndex(2, 37)); }
  double DateCreated() const { return GetDate(DateIndex(2, 55)); }
  double DigitalCreationDate() const { return GetDate(DateIndex(2, 62)); }
  // Record 2, enumerations.
  TIPTCPriority Urgency() const { return GetUrgency(); }
  TIPTCActionAdvised ActionAdvised() const { return GetActionAdvised(); }
  TIPTCImageOrientation ImageOrientation() const { return GetImageOrientation(); }

  static constexpr int32_t DateIndex(int32_t record, int32_t dataSet) { return record | (dataSet << 16); }

 private:
  bool FAlwaysAssumeUTF8Encoding = false;
  TRef<TIPTCSection> FSections[9];
  bool FUTF8Encoded = true;
};

// "" for an empty array, else the first element without code units up to U+0020 at either end.
std::u16string GetIPTCMultiString(const TStringDynArray& values);
// Two upper-case hexadecimal digits per byte.
std::u16string BinToHexStr(const uint8_t* bytes, int32_t count);

}  // namespace orv
