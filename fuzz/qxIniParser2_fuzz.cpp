// Feeds arbitrary bytes to the INI reader and checks what must hold for every input: reading never
// fails on content, and once a text has been read and written, reading and writing it again gives the
// same bytes. Copies, look-ups by path, the escaped single-value form and partial list reads run over
// the same input.
//
// Inputs that mutate well stay small, but the reader treats objects nested past MaxIniNestingDepth
// in a way of their own; so every input that holds an object header runs a second time with that
// header line repeated to around the limit, which puts the rest of the input at and past it.

#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "storage/qxIni.h"

namespace {

using namespace orv;

// Inputs up to this size cannot save to more than the reader reads back (an input byte writes at
// most about 520 bytes, counting the indentation of the deepest level), so every save must succeed.
constexpr size_t kMaxInput = size_t(1) << 17;
// Header lines longer than this are not repeated, so a run stays fast.
constexpr int32_t kMaxRepeatedLine = 256;

using orv::fuzz::Check;

std::string SaveText(TIniFile* root) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  Check(root->SaveToStream(stream.Get(), true));
  const std::span<const uint8_t> bytes = stream->Bytes();
  return std::string(bytes.begin(), bytes.end());
}

TRef<TIniFile> LoadText(const uint8_t* data, size_t size) {
  TRef<TMemoryStream> stream = orv::fuzz::StreamOf(std::span<const uint8_t>(data, size));
  TRef<TIniFile> root = New<TIniFile>();
  Check(root->LoadFromStream(stream.Get()));
  return root;
}

// Reading and writing back; the tree and the text of its first save.
std::string CheckRoundTrip(const uint8_t* data, size_t size, TRef<TIniFile>& root, TRef<TIniFile>& again) {
  root = LoadText(data, size);
  const std::string once = SaveText(root.Get());
  again = LoadText(reinterpret_cast<const uint8_t*>(once.data()), once.size());
  Check(SaveText(again.Get()) == once);
  TRef<TIniItem> copy = root->Dup();
  Check(SaveText(static_cast<TIniFile*>(copy.Get())) == once);
  return once;
}

void CheckText(const uint8_t* data, size_t size) {
  TRef<TIniFile> root;
  TRef<TIniFile> again;
  const std::string once = CheckRoundTrip(data, size, root, again);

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
}

// The input with its first object header line repeated from a few times below the nesting limit to
// a few times past it (the input's last byte picks how many); empty when the input has no short
// header line.
std::string Deepened(const uint8_t* data, size_t size) {
  TIniParserParams params;
  params.Init(Data2ByteString(data, int32_t(size)));
  while (params.Pos < params.EndPos) {
    const int32_t start = params.Pos;
    if (ParseIniLine(params) != ilt_Object) continue;
    const int32_t end = params.Pos;
    if (end - start > kMaxRepeatedLine) return std::string();
    std::string line(data + start, data + end);
    if (params.LineTerm == lt_Eof) line += '\n';
    const int32_t repeats = MaxIniNestingDepth - 3 + data[size - 1] % 8;
    std::string text(data, data + start);
    text.reserve(size + size_t(repeats) * line.size());
    for (int32_t i = 0; i < repeats; ++i) text += line;
    text.append(data + end, data + size);
    return text;
  }
  return std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  CheckText(data, size);
  const std::string deep = Deepened(data, size);
  if (deep.empty()) return 0;
  // Deep texts save big (every line indented by its level): only the round trip runs over them.
  TRef<TIniFile> root;
  TRef<TIniFile> again;
  CheckRoundTrip(reinterpret_cast<const uint8_t*>(deep.data()), deep.size(), root, again);
  return 0;
}
