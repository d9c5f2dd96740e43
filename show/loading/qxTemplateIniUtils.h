#pragma once
// Routines over the INI trees of show projects and slide templates: finding items by ":"-separated
// object paths and naming nested objects, walking objects depth first, the origin-relative times of
// key points, an escape that turns any text into a safe ident name, "," and "|" lists, image aspect
// parameters, rewriting stored file paths between absolute and relative form, reference and
// container names, the synch positions of slides, and the vocabulary of object and property types.
//
// The player itself needs little of it (the unit's start fills CIniItems, and the button presets
// replace their "##" placeholder); the rest serves the editing side over the same trees. Nothing
// here raises on missing items: look-ups give nil, false, 0 or the text unchanged.
//
// Walks and path searches run without recursion, so a tree nested arbitrarily deep, or a path of
// any length, cannot exhaust the stack. Callbacks of a walk may change the items of the objects they
// are given but must not remove objects from the tree.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/qxStrings.h"
#include "foundation/ziZevod.h"
#include "storage/qxDOM.h"
#include "storage/qxIni.h"

namespace orv {

// ---------------------------------------------------------------------------------------------
// Vocabulary

constexpr char16_t CVerticalLine = u'|';
constexpr char16_t CIniDelimiter = u':';
constexpr char16_t CEqual = u'=';
constexpr char16_t COpenBracket = u'(';
constexpr char16_t CCloseBracket = u')';
constexpr char16_t CSemicolon = u';';
constexpr char16_t CComma = u',';
constexpr char16_t CQuote = u'"';
constexpr char16_t CDot = u'.';
constexpr char16_t CUnderline = u'_';
constexpr char16_t CResolutionDelim = u'x';

enum TZYLObjectTypes : uint8_t {
  zylSlide = 0,
  zylKeyPoint,
  zylText,
  zylButton,
  zylImage,
  zylBox,
  zylMainImage,
  zylVideo,
  zylMainVideo,
  zylViewPort,
  zylMask,
  zylUnknown = 11,
};

enum TPropertyTypes : uint8_t {
  ptPan = 0,
  ptZoom,
  ptRotate,
  ptOpacity,
  ptText,
  ptFont,
  ptShadow,
  ptAutoKey,
  ptAutoImage,
  ptOpenImage,
  ptAutoMainImage = 10,
};
constexpr int32_t PropertyTypeCount = ptAutoMainImage + 1;

enum TTemplateKeyType : uint8_t { ktKeyPoint = 0, ktShadow, ktFont, ktText, ktImage, ktAutoKey = 5 };

enum TReferenceType : uint8_t { rtUnknown = 0, rtImage, rtViewPort, rtVideo, rtText = 4 };

// Declared for the editing side's templates; nothing here uses them.
enum TPropertyUsage : uint8_t { puLocal, puGlobal, puNone };
enum TKeyPointAction : uint8_t { kpaNone, kpaPan, kpaZoom, kpaRotate, kpaOpacity };

// A set of property types.
using TPropertyTypeSet = TSet<TPropertyTypes, PropertyTypeCount>;

// The upper-case names GetIniObjectType knows, by object type (empty for zylUnknown).
extern const std::array<std::u16string_view, zylUnknown + 1> CZYL_ObjectTypeNames;
// The property types each object type carries.
extern const std::array<TPropertyTypeSet, zylUnknown + 1> CZYLObjectTypes;
// "Pan", "Zoom", ... by property type.
extern const std::array<std::u16string_view, PropertyTypeCount> CZYL_ProprtyTypes;
// "KeyPoint", "Shadow", "Font", "Text", "Image", "AutoKey" by TTemplateKeyType.
extern const std::array<std::u16string_view, ktAutoKey + 1> CZYL_KeyTypes;
// The idents that hold file names: "ImageName", "Picture", "FileName".
extern const std::array<std::u16string_view, 3> CIni_FileIdents;
// The idents each property type governs; filled by the unit's start, emptied by its end.
extern std::vector<std::vector<std::u16string>> CIniItems;

// Values of a key point's "Origin" (matched without regard to case; missing or unknown is
// SlideBegin).
extern const std::array<std::u16string_view, 4> CKeyPointOrigins;

// ---------------------------------------------------------------------------------------------
// Callbacks and helper objects

// Called with the visited object and an in/out stop flag.
using TIniNotifyEvent = TMethod<void(TIniList* list, bool& stop)>;

class TDataTag : public TRefObject {
 public:
  std::u16string Text;
  TRefObject* Data = nullptr;  // not owned
};

// Rewrites the "ImageName" and "FileName" values of every object below a list against a base
// folder.
class TZYLFilePathParser : public TRefObject {
 public:
  // Set only while a conversion runs.
  std::u16string BasePath;

  // Values that are absolute paths ("/" first) become relative to the base.
  void Absolute2Relative(TIniList* list, std::u16string_view basePath);
  // Relative values become absolute against the base; references, container names and values that
  // begin with a path variable are no files of the folder and stay.
  void Relative2Absolute(TIniList* list, std::u16string_view basePath);

  void SetAbsolutePath(TIniList* list, bool& stop);
  void SetRelativePath(TIniList* list, bool& stop);
};

// Converts key-point times between slide-relative and origin-relative form; the times are
// milliseconds from the slide's start.
class TKeyPointParser : public TRefObject {
 public:
  int32_t PrevEffectEnd = 0;     // end of the incoming effect
  int32_t NextEffectBegin = 0;   // start of the outgoing effect
  int32_t NextEffectLength = 0;  // length of the outgoing effect

  // Stores the key point at its slide-relative time with origin "SlideBegin".
  void SetAbsoluteTime(TIniList* list, bool& stop);
  // A key point stored from the slide's beginning is stored again relative to the slide's end or
  // the incoming effect's end when it falls on one of them.
  void SetRelativeTime(TIniList* list, bool& stop);
};

// ---------------------------------------------------------------------------------------------
// Paths and walks

// The item at a ":"-separated path of object names and a last ident name; objects of one name are
// tried in turn. Without a match below, the whole remaining path is looked up (or, with create,
// made) as one ident of the list where the search stood. An empty path gives the list itself; a nil
// list gives nil.
TIniItem* FindIniItem(TIniList* list, std::u16string_view path, bool create);
// FindIniItem's result when it is an object, else nil.
TIniObject* FindIniObject(TIniList* list, std::u16string_view path);
TIniItem* FindIniIdent(TIniList* list, std::u16string_view path, bool create);
// The names of the nested objects from below the enclosing section down to the item, joined by
// ":"; empty for a section and when an item that is no list is met on the way up.
std::u16string BuildIniObjectPath(TIniItem* list);
// The topmost owner; the item itself when it has none.
TIniItem* GetIniRoot(TIniItem* item);

// Depth first over every object below the list, sub-objects before their object: the callback runs
// on each object whose type equals the type under case folding, also on one whose sub-objects set
// the stop flag; the walk then ends unless the callback cleared the flag. Answers the flag.
bool EnumIniObjectType(TIniList* list, std::u16string_view type, const TIniNotifyEvent& callback);
// The same over every object, but an object whose sub-objects set the stop flag is not called.
bool EnumIniObject(TIniList* list, const TIniNotifyEvent& callback);
// The first child object after the given one (from the first when nil) whose type equals the type
// under case folding.
TIniObject* FindIniObjectByType(TIniList* list, std::u16string_view type, TIniObject* after);
// The first child object whose name equals the text exactly, letter case included.
TIniObject* FindIniObjectByExactName(TIniList* list, std::u16string_view name);
// The object type of a name from CZYL_ObjectTypeNames, under case folding; zylUnknown for others.
TZYLObjectTypes GetIniObjectType(std::u16string_view name);
// The exact names "Slide", "KeyPoint", "Text", "Button", "Image" and "Box"; false for any other.
bool ExactNameToObjectType(std::u16string_view name, TZYLObjectTypes& type);
// The text with "/" put before every ":" and every "/".
std::u16string EscapeObjectPathName(std::u16string_view text);

// ---------------------------------------------------------------------------------------------
// Key points

// The key point's time from the slide's start, by its "Origin" and "Time".
int32_t GetKeyPointTime(TIniList* keyPoint, int32_t prevEffectEnd, int32_t nextEffectBegin,
                        int32_t nextEffectLength);
// Stores a slide-relative time: on the slide's end as "SlideEnd" 0, on the end of the incoming
// effect (when there is one) as "PrevEffectEnd" 0, else as "SlideBegin" and the time. True.
bool SetKeyPointTime(int32_t time, int32_t prevEffectEnd, int32_t nextEffectBegin, int32_t nextEffectLength,
                     TIniList* keyPoint);
// Every "KeyPoint" object below the list is stored from the slide's beginning.
void KeyPointLinkOff(TIniList* list, int32_t prevEffectEnd, int32_t nextEffectBegin,
                     int32_t nextEffectLength);
// Every "KeyPoint" object below the list stored from the slide's beginning is linked to the slide's
// end or the incoming effect's end when its time falls there.
void KeyPointLinkOn(TIniList* list, int32_t prevEffectEnd, int32_t nextEffectBegin, int32_t nextEffectLength);

// ---------------------------------------------------------------------------------------------
// Texts and lists

// Characters below 128 that are control characters, a space, "&", ";", "=", "[" or "_" are escaped:
// a space as "_", the others as "&" and four upper-case hexadecimal digits.
std::u16string StringToIdentName(std::u16string_view text);
// The inverse: "&" and the next four characters give one character (a character that is no
// hexadecimal digit, or one missing past the end, counts as 0), "_" gives a space.
std::u16string IdentNameToString(std::u16string_view text);

// Items separated by "," with leading tabs and spaces skipped and trailing ones kept; stored while
// the array has room; answers the number of items, which may exceed it. An empty text has one empty
// item, a text ending with "," an empty last item.
int32_t ReadCommaStrings(std::u16string_view text, std::span<std::u16string> items);
int32_t ReadCommaStringsEx(std::u16string_view text, std::span<std::u16string> items, char16_t separator);
// Without leading and trailing characters of code 32 or below.
std::u16string TruncSpace(std::u16string_view text);
// The strings joined by "|".
std::u16string Strings2WideString(TStringList* list);
// Clears the list and adds the parts of the text split at "|"; a "|" that ends the text stays in the
// last part. An empty text adds nothing.
void WideString2Strings(std::u16string_view text, TStringList* list);
// The parts of the text split at ":" (stored while the array has room, all counted); the text after
// the last ":" counts only when not empty.
int32_t ParseIniObject_ImageName(std::u16string_view text, std::span<std::u16string> parts);
TRef<TDataTag> AllocDataTag(TRefObject* data, std::u16string_view text);

// ---------------------------------------------------------------------------------------------
// File paths

// The absolute "ImageName" and "FileName" values of every object of the sections "Slide1",
// "Slide2", ... (while they exist) become relative to the folder of [Main] "ProjectFilePath". True.
bool RemoveAbsolutePath(TIniFile* root);
// At least 13 characters beginning with "PRESETEDMASK:" in any letter case.
bool IsPresetedMask(std::u16string_view text);
// Not empty, no "/" first and no ":".
bool IsRelativePath(std::u16string_view text);
// 1-based ranges. The characters from start up to the first ":" within start .. last.
std::u16string ExtractObjName(std::u16string_view text, int32_t start, int32_t last);
// The part of start .. last up to its last ":" (with it when withDelimiter is set); empty when the
// range holds no ":".
std::u16string ExtractObjectPath(std::u16string_view text, int32_t start, int32_t last, bool withDelimiter);

// ---------------------------------------------------------------------------------------------
// Reference and container names

// "%reference%" (any case), an integer, and optionally "," and a second integer (0 when absent).
bool ParseReferenceName(std::u16string_view text, int32_t& first, int32_t& second);
// "container.Image.4", "container.Text.2", "container.ViewPort.1": the type is stored whenever the
// word container leads; true when the index of an image, text or viewport reads as an integer.
bool ParseContainerName(std::u16string_view text, int32_t& index, TReferenceType& refType);
// "Image", "ViewPort", "Video", "Text"; empty for rtUnknown.
std::u16string RefType2WStr(TReferenceType refType);
// The first child element of that name whose attribute equals the value exactly; nil when none.
TXMLElement* FindChildByAttribute(TXMLElement* element, const std::u16string& childName,
                                  const std::u16string& attributeName, std::u16string_view value);

// ---------------------------------------------------------------------------------------------
// Slides and sections

// The integer of "opt_synchpos" + n (0 when missing).
int32_t GetSlideStartTime(TIniList* list, int32_t n);
// How many of "opt_synchpos1", "opt_synchpos2", ... are present without a gap.
int32_t GetSlideCount(TIniList* list);
// Start of slide n minus start of slide n - 1; 0 when that is not positive.
int32_t GetSlideTime(TIniList* list, int32_t n);
// Moves every child object of the source, in order, to the end of the destination (an object that
// would end up inside itself stays).
void AppendIniObject(TIniList* source, TIniList* destination);
// Each named item of the source sets the value of the destination's item at the path of its name
// (made when missing). Unnamed lines (comments, blank lines) are not copied.
void AppendIniSection(TIniList* source, TIniList* destination);

// ---------------------------------------------------------------------------------------------
// Aspect and placeholders

// "w:h" with two integers and h not 0: w / h and true; otherwise 4/3 and false.
bool StrSize2Double(std::u16string_view text, double& aspect);
// The "##" placeholder, when the first "#" of the text begins a run of exactly two, is replaced by
// the value; otherwise the text is returned unchanged.
std::u16string ReplaceSharp2Value(std::u16string_view text, std::u16string_view value);
// "EnableAspect" = "1" and "AspectParams" = A, B·100, X·100, Y·100: true with the values; false
// (outputs untouched) otherwise.
bool GetImageAspectParams(TIniList* list, double& a, double& b, TFloatPoint& point);
void SetImageAspectParams(TIniList* list, double a, double b, const TFloatPoint& point);

}  // namespace orv
