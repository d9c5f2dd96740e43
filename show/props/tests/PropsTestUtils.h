#pragma once
// Shared helpers of the object-property tests: INI trees from text and back.

#include <span>
#include <string>
#include <string_view>

#include "foundation/qxStream.h"
#include "storage/qxIni.h"

namespace orv::test {

// A tree read from text; "\n" line ends are fine.
inline TRef<TIniFile> LoadIniText(std::string_view text) {
  TRef<TIniFile> root = New<TIniFile>();
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  stream->SetPosition(0);
  root->LoadFromStream(stream.Get());
  return root;
}

// The items of a list as text with "\n" line ends and no indentation.
inline std::string IniItemsText(TIniList* list) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  SaveIniList(stream.Get(), list);
  std::string out;
  bool lineStart = true;
  for (uint8_t b : stream->Bytes()) {
    if (b == '\r') continue;
    if (lineStart && b == ' ') continue;
    lineStart = b == '\n';
    out += char(b);
  }
  return out;
}

}  // namespace orv::test

#include "show/props/qxZylObjectProps.h"

namespace orv::test {

// A slide: section "[Slide]" of a tree read from text, loaded as a description.
struct TSlideFixture {
  TRef<TIniFile> Root;
  TRef<TZylObjectProps> Props;

  TIniList* Section() const { return Root->FindSection(u"Slide"); }
  TZylObjectProps* Obj(int32_t i) const { return Props->Items.GetItem(i); }
};

inline TSlideFixture LoadSlide(std::string_view text, TZylSlideTimes times) {
  TSlideFixture f;
  f.Root = LoadIniText(text);
  f.Props = New<TZylObjectProps>();
  f.Props->Load(f.Root->FindSection(u"Slide"), times);
  return f;
}

}  // namespace orv::test
