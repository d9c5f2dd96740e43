// Feeds arbitrary bytes to the resource container reader as a whole file. Whatever the bytes, opening,
// listing, reading every resource, opening every icon group and choosing its images must neither
// crash nor raise; and a container that opens, copied resource by resource through the writer, must
// serve every name with the same data and every group with the same entries.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/qxUTF8.h"
#include "fuzz/FuzzSupport.h"
#include "storage/qxResUtils.h"

namespace {

using namespace orv;

using orv::fuzz::Check;

std::vector<std::u16string> Names(TResSource* source, const TResType& type) {
  std::vector<std::u16string> names;
  TRef<TResList> list = source->GetResList(type, 0);
  Check(list != nullptr);
  for (int32_t i = 0; i < list->Count(); ++i) names.push_back(list->GetItem(i));
  return names;
}

// The resource types the directory names: the two icon types and one custom type per other section.
std::vector<TResType> Types(TQxResSource* source) {
  std::vector<TResType> types = {RESTYPE_ICONGROUP, RESTYPE_ICON};
  TSectionList* sections = source->Directory()->Sections();
  for (int32_t i = 0; i < GetCount(sections); ++i) {
    const TByteString& id = sections->GetItem(i)->Id();
    std::u16string name;
    if (UTF8ToWideStringBErr(id.Bytes(), 0, id.GetLen(), name) && !name.empty())
      types.push_back(TResType{rbt_Custom, name});
  }
  return types;
}

std::string Contents(TStream* stream) {
  if (!stream) return {};
  std::string out(size_t(stream->GetSize()), '\0');
  stream->SetPosition(0);
  stream->ReadBuffer(ByteSpan(out));
  return out;
}

// Opens the group in both sources and checks that they agree on it.
void CompareGroup(TResSource* original, TResSource* copy, const std::u16string& name) {
  TRef<TResIconGroup> a = New<TResIconGroup>(original, false);
  TRef<TResIconGroup> b = New<TResIconGroup>(copy, false);
  const bool opened = a->OpenGroup(name);
  Check(b->OpenGroup(name) == opened);
  if (!opened) return;
  Check(a->Count() == b->Count() && a->Count() > 0);
  for (int32_t i = 0; i < a->Count(); ++i) {
    Check(a->GetEntry(i)->ID == b->GetEntry(i)->ID);
    Check(a->GetEntry(i)->BitCount == b->GetEntry(i)->BitCount);
    Check(a->GetEntry(i)->GetSize() == b->GetEntry(i)->GetSize());
    TRef<TStream> image = a->GetImageStream(i);
    Check(Contents(image.Get()) == Contents(b->GetImageStream(i).Get()));
    if (image) {
      image->SetPosition(1);
      HasPngSignature(image.Get());
      Check(image->GetPosition() == 1);
    }
  }
  for (int32_t want : {0, 1, 16, 32, 48, 256, 1000}) {
    const int32_t index = a->GetNearestIndex(want, want);
    Check(index >= 0 && index < a->Count());
    Check(b->GetNearestIndex(want, want) == index);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  TRef<TQxResSource> source = New<TQxResSource>();
  if (!source->Open(New<TMemStream>(TBytes(data, data + size)).Detach(), true)) return 0;

  const std::vector<TResType> types = Types(source.Get());
  TRef<TMemoryStream> file = New<TMemoryStream>();
  TRef<TQxResWriter> writer = New<TQxResWriter>(file.Get(), false);
  for (const TResType& type : types) {
    for (const std::u16string& name : Names(source.Get(), type)) {
      const TBytes bytes = source->GetResData(type, name);
      Check(int64_t(bytes.size()) <= source->DirectoryStart());
      const bool added = writer->Add(source.Get(), type, name, u"");
      // A group's result is that of its images.
      if (type.BaseType != rbt_IconGroup) Check(added == !bytes.empty());
    }
  }
  Check(writer->Finish());

  TRef<TQxResSource> copy = New<TQxResSource>();
  if (!copy->Open(file.Get(), false)) {
    // Nothing was stored: the magic, a bare byte order mark and its length make 13 bytes, one less
    // than the smallest container the reader takes.
    Check(file->GetSize() == 13);
    return 0;
  }
  for (const TResType& type : types) {
    for (const std::u16string& name : Names(source.Get(), type))
      Check(source->GetResData(type, name) == copy->GetResData(type, name));
  }
  for (const std::u16string& name : Names(source.Get(), RESTYPE_ICONGROUP))
    CompareGroup(source.Get(), copy.Get(), name);
  return 0;
}
