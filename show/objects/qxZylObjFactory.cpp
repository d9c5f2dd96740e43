/*
 * Makes show objects by type through a replaceable function pointer, and holds colour grading
 * textures and images in reference-counted wrappers. SetFilter only notes that the filter changed;
 * SetType later builds the texture and applies it.
 */
#include "show/objects/qxZylObjFactory.h"

#include "show/objects/qxZylBox.h"

namespace orv {

TCreateObjFunc OBJFUNC = DefaultObjFunc;
TFindMainObject FINDMAINOBJECT = nullptr;
TFindMainObjectWithIndex FINDMAINOBJECTWITHINDEX = nullptr;

// Gives null for types other than frame, box and splitter, so callers must check.
TRef<TZylObject> DefaultObjFunc(TZylObjectType objType, TZylObject* owner, TZylObjectProps* props) {
  switch (objType) {
    case pot_Frame:
    case pot_Box:
    case pot_Splitter:
      return New<TZylBox>(owner, props);
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------------------------------------

TColorGradeWrapper::TColorGradeWrapper(TObjectFilter* filter) {
  // Set first, because SetFilter sees no new object when the filter is null.
  Stale = true;
  SetFilter(filter);
}

void TColorGradeWrapper::Dispose() {
  Texture = nullptr;
  FilterRef = nullptr;
  TRefObject::Dispose();
}

void TColorGradeWrapper::SetFilter(TObjectFilter* filter) {
  const TByteString r = GetFilterListRevision(filter);
  if (filter != FilterRef.Get()) {
    FilterRef = TRef<TObjectFilter>(filter);
    Revision = r;
    Stale = true;
  } else if (!r.IsEqual(Revision)) {
    Revision = r;
    Stale = true;
  }
}

void TColorGradeWrapper::SetType(T3DScreen* screen, TFilterType filterType, TSysBitmap* lut) {
  const bool cube = filterType == ft_Cube;
  if (!Texture || (Texture->TexType == ctt_Volume) != cube) {
    Texture = New<TCustomColorGradeTexture>(screen, cube ? ctt_Volume : ctt_Flat);
    // A new texture has no transform yet, even if the filter is unchanged.
    Stale = true;
  }
  if (!Stale) return;
  if (lut) Texture->SetProfile(lut, false);
  Texture->SetTransform(FilterRef.Get());
  Stale = false;
}

TImageWrapper::TImageWrapper(TRef<TImage> image) : Image(std::move(image)) {}

void TImageWrapper::Dispose() {
  Image = nullptr;
  TRefObject::Dispose();
}

}  // namespace orv
