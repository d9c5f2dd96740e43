// Feeds arbitrary bytes to the INI reader and checks what must hold for every input: reading never
// fails on content, and once a text has been read and written, reading and writing it again gives the
// same bytes. Copies, look-ups by path, the escaped single-value form and partial list reads run over
// the same input.

#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "storage/qxIni.h"

namespace {

using namespace orv;

using orv::fuzz::Check;

std::string SaveText(TIniFile* root) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  Check(root->SaveToStream(stream.Get(), true));
  const std::span<const uint8_t> bytes = stream->Bytes();
  return std::string(bytes.begin(), bytes.end());
}

TRef<TIniFile> LoadText(const uint8_t* data, size_t size) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteBuffer(std::span<const uint8_t>(data, size));
  stream->SetPosition(0);
  TRef<TIniFile> root = New<TIniFile>();
  Check(root->LoadFromStream(stream.Get()));
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  TRef<TIniFile> root = LoadText(data, size);
  const std::string once = SaveText(root.Get());
  TRef<TIniFile> again = LoadText(reinterpret_cast<const uint8_t*>(once.data()), once.size());
  Check(SaveText(again.Get()) == once);

  TRef<TIniItem> copy = root->Dup();
  Check(SaveText(static_cast<TIniFile*>(copy.Get())) == once);

  // The first line of the input as a path through the tree.
  std::u16string path;
  for (size_t i = 0; i < size && i < 64 && data[i] != '\n'; ++i) path.push_back(char16_t(data[i]));
  ParseIniPath(root.Get(), path, u':', false);
  ParseIniPath(again.Get(), path, u':', true);

  const TByteString bytes = Data2ByteString(data, int32_t(size));
  TByteString value;
  root->SaveToValueString(value);
  TRef<TIniFile> fromValue = New<TIniFile>();
  Check(fromValue->LoadFromValueString(value) && SaveText(fromValue.Get()) == once);
  fromValue->LoadFromValueString(bytes);
  IniValue2Text2(bytes, 0, bytes.GetLen());

  TRef<TIniList> list = New<TIniList>();
  LoadIniListEx(list.Get(), bytes, int32_t(size / 3), int32_t(size / 2));
  return 0;
}
