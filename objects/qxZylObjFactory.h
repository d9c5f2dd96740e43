#pragma once
// The object factory: a description's type picks the class of its live object through a chain of
// hooks. Each unit that adds object kinds replaces OBJFUNC at its start, keeps the previous value and
// calls it for every type it does not make. Two more hooks find a slide's main picture for the text
// macros. TColorGradeWrapper keeps the colour-grade texture of one colour filter up to date;
// TImageWrapper holds one image.
//
// Threads: the hooks are written during the unit starts and read afterwards from the loader thread
// and the main thread. Colour-grade wrappers make textures and are used on the main thread only.

#include <cstdint>
#include <string>

#include "drawing/ColorGradeGeneratorTexture.h"
#include "objects/qxZylObjects.h"

namespace orv {

// The live object of a description, made as the child of Owner; nil for a type the hook does not
// know.
using TCreateObjFunc = TRef<TZylObject> (*)(TZylObjectType objType, TZylObject* owner,
                                            TZylObjectProps* props);
using TFindMainObject = TZylObject* (*)(TZylObject* root, std::u16string& name, TSize& size);
using TFindMainObjectWithIndex = TZylObject* (*)(TZylObject* root, int32_t index, std::u16string& name,
                                                 TSize& size);

extern TCreateObjFunc OBJFUNC;
// DefaultFindMainObject and DefaultFindMainObjectWithIndex unless a later unit chained its own.
extern TFindMainObject FINDMAINOBJECT;
extern TFindMainObjectWithIndex FINDMAINOBJECTWITHINDEX;

// The base of the chain: boxes for frames, boxes and splitters; nil for every other type.
TRef<TZylObject> DefaultObjFunc(TZylObjectType objType, TZylObject* owner, TZylObjectProps* props);

// Root itself when it is a picture object proper with a main-picture index, with its file name and
// (when it holds one) its picture's size; else the first answer of FINDMAINOBJECT for its children
// in order, so that chained hooks apply at every depth. Nil when there is none.
TZylObject* DefaultFindMainObject(TZylObject* root, std::u16string& name, TSize& size);
// The same for the picture object whose index is Index.
TZylObject* DefaultFindMainObjectWithIndex(TZylObject* root, int32_t index, std::u16string& name,
                                           TSize& size);

class TColorGradeWrapper : public TRefObject {
 public:
  explicit TColorGradeWrapper(TObjectFilter* filter);
  void Dispose() override;

  void SetFilter(TObjectFilter* filter);
  // Remakes the texture when there is none or its kind differs, and applies the filter when stale.
  void SetType(T3DScreen* screen, TFilterType filterType, TSysBitmap* lut);

  TRef<TCustomColorGradeTexture> Texture;
  TByteString Revision;
  TRef<TObjectFilter> FilterRef;
  bool Stale = true;
};

class TImageWrapper : public TRefObject {
 public:
  // Takes over the caller's reference.
  explicit TImageWrapper(TRef<TImage> image);
  void Dispose() override;

  TRef<TImage> Image;
};

}  // namespace orv
