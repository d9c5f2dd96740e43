/*
 * Turns a description's type into a new live object and searches an object tree for the picture
 * that stands as a main picture. Both work through replaceable function pointers that start at the
 * defaults here, and the searches send each child back through the pointer instead of calling
 * themselves. The colour-grade wrapper follows a filter by identity and revision: SetFilter only
 * marks it stale, and SetType, which needs a screen, makes the texture and applies the filter.
 */
#include "objects/qxZylObjFactory.h"

#include <typeinfo>

#include "objects/qxZylBox.h"
#include "objects/qxZylButton.h"
#include "objects/qxZylImage.h"
#include "objects/qxZylText.h"

namespace orv {

TCreateObjFunc OBJFUNC = DefaultObjFunc;
TFindMainObject FINDMAINOBJECT = DefaultFindMainObject;
TFindMainObjectWithIndex FINDMAINOBJECTWITHINDEX = DefaultFindMainObjectWithIndex;

TRef<TZylObject> DefaultObjFunc(TZylObjectType objType, TZylObject* owner, TZylObjectProps* props) {
  switch (objType) {
    case pot_Frame:
    case pot_Box:
    case pot_Splitter:
      return New<TZylBox>(owner, props);
    case pot_StaticImage:
    case pot_AniImage:
      return New<TZylImage>(owner, props);
    case pot_Text:
      return New<TZylText>(owner, props);
    case pot_Button:
      return New<TZylButton>(owner, props);
    default:
      return nullptr;
  }
}

namespace {

// Root as a picture object proper (texts and buttons are pictures too, but never main pictures).
TZylImage* ExactImage(TZylObject* root) {
  return root && typeid(*root) == typeid(TZylImage) ? static_cast<TZylImage*>(root) : nullptr;
}

// The size is written only when the picture is held; otherwise the caller's value stays as it was,
// while the name is set in either case.
TZylObject* Found(TZylImage* image, std::u16string& name, TSize& size) {
  name = image->ImageName;
  if (image->Image) size = image->Image->Params.Size;
  return image;
}

}  // namespace

TZylObject* DefaultFindMainObject(TZylObject* root, std::u16string& name, TSize& size) {
  if (!root) return nullptr;
  if (TZylImage* image = ExactImage(root); image && image->ImageIndex != NOIMAGEINDEX)
    return Found(image, name, size);
  const TFindMainObject find = FINDMAINOBJECT;
  if (!find) return nullptr;
  for (int32_t i = 0; i < root->GetCount(); ++i)
    if (TZylObject* r = find(root->GetItem(i), name, size)) return r;
  return nullptr;
}

TZylObject* DefaultFindMainObjectWithIndex(TZylObject* root, int32_t index, std::u16string& name,
                                           TSize& size) {
  if (!root) return nullptr;
  if (TZylImage* image = ExactImage(root); image && image->ImageIndex == index)
    return Found(image, name, size);
  const TFindMainObjectWithIndex find = FINDMAINOBJECTWITHINDEX;
  if (!find) return nullptr;
  for (int32_t i = 0; i < root->GetCount(); ++i)
    if (TZylObject* r = find(root->GetItem(i), index, name, size)) return r;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------

TColorGradeWrapper::TColorGradeWrapper(TObjectFilter* filter) {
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
  // The revision is compared as well, because a filter object can change while its pointer stays
  // the same.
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
  // The texture kind is fixed when it is made, so a change between ft_Cube and the other types
  // needs a new one, which is stale even if the filter stayed the same.
  if (!Texture || (Texture->TexType == ctt_Volume) != cube) {
    Texture = New<TCustomColorGradeTexture>(screen, cube ? ctt_Volume : ctt_Flat);
    Stale = true;
  }
  // With the same kind and an unchanged filter the call ends here, so repeating it for each draw
  // costs little.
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
