#pragma once
// File-name masks such as "*.lock" for folder listings and the sweep of temporary folders.
//
// A compound mask is a list of single masks that admit names and, after a "|", a list that
// excludes them ("*.jpg;*.png|thumb*"). A single mask is a chain of parts: literal text, "*", "?"
// and ".". Literal text matches without regard to case, and a "." of a mask also matches the end of
// a name that has no extension, so "*.*" matches every name and "*." the names without a dot.
// Double quotes keep blanks in a literal ("\"x \"" matches the two-character name only).
//
// Masks are built and used on one thread at a time.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/SysObj.h"
#include "foundation/wpExceptions.h"

namespace orv {

// A malformed mask; the message says what and where (1-based position).
ORV_DECLARE_EXCEPTION(EFileMaskParsing, TCommonException);

// The state of one match. The lower-case name is made at most once, when a literal part first needs
// it.
struct TCheckParams {
  bool Prepared = false;
  std::u16string LowerName;
  int32_t LowerLength = 0;
  int32_t NameLength = 0;  // of the name as passed
};

// One part of a single mask. A part owns the parts after it: freeing the first frees the chain.
class TMaskPart : public TRefObject {
 public:
  // Appends the new part to the chain first..last: it becomes first when the chain is empty, else
  // last's Next; then it becomes last.
  TMaskPart(TMaskPart*& first, TMaskPart*& last);
  void Dispose() override;

  // True when this part and the parts after it match the rest of the name from the 1-based pos;
  // dotCount is the number of "." of the name consumed so far.
  virtual bool Check(std::u16string_view name, TCheckParams& params, int32_t pos, int32_t dotCount) = 0;

  TMaskPart* Next = nullptr;
};

// A run of literal characters, held in lower case.
class TEqualPart : public TMaskPart {
 public:
  using TMaskPart::TMaskPart;
  void SetModel(const std::u16string& model);
  bool Check(std::u16string_view name, TCheckParams& params, int32_t pos, int32_t dotCount) override;

  std::u16string Model;
  int32_t ModelLength = 0;
};

// "*": any run of characters, the shortest tried first.
class TAnyChars : public TMaskPart {
 public:
  using TMaskPart::TMaskPart;
  bool Check(std::u16string_view name, TCheckParams& params, int32_t pos, int32_t dotCount) override;
};

// "?": exactly one character of any kind, a "." included.
class TSingleChar : public TMaskPart {
 public:
  using TMaskPart::TMaskPart;
  bool Check(std::u16string_view name, TCheckParams& params, int32_t pos, int32_t dotCount) override;
};

// ".": a dot of the name, or the end of a name that has no extension.
class TDotChar : public TMaskPart {
 public:
  using TMaskPart::TMaskPart;
  bool Check(std::u16string_view name, TCheckParams& params, int32_t pos, int32_t dotCount) override;

  int32_t DotIndex = 0;  // 0 for the first "." of its single mask, 1 for the second, ...
};

// One mask of a compound mask; owns its parts and the masks after it in its chain.
class TSingleFileMask : public TRefObject {
 public:
  void Dispose() override;

  // Parses one single mask; nothing when the text equals the stored one. A separator (",", ";",
  // "|") in the text raises EFileMaskParsing.
  void SetMask(const std::u16string& mask);
  // Parses one single mask from the 1-based pos and leaves pos on the separator that ended it, or
  // one past the end of the text.
  void SetMaskEx(std::u16string_view mask, int32_t& pos);
  // A mask without parts matches nothing.
  bool Check(std::u16string_view name) const;

  TSingleFileMask* Next = nullptr;
  TMaskPart* Parts = nullptr;
  std::u16string Mask;  // the text given to SetMask; masks made by a compound mask leave it empty
};

class TCompoundFileMask : public TRefObject {
 public:
  void Dispose() override;

  // Parses the text into the admitting and the excluding chain; nothing when the text equals the
  // stored one. The text is stored before it is parsed: after an EFileMaskParsing the mask keeps what
  // was parsed up to the error. The empty text admits every name.
  void SetMask(const std::u16string& mask);
  // A name that an excluding mask matches is refused; otherwise it is admitted when there are no
  // admitting masks or one of them matches.
  bool Check(std::u16string_view name) const;
  // Frees both chains and forgets the text, so that a later SetMask parses again.
  void Clear();

  std::u16string Mask;
  TSingleFileMask* Includes = nullptr;
  TSingleFileMask* Excludes = nullptr;
};

}  // namespace orv
