/*
 * Reads and writes text line by line. For reading, a deny-write stream is wrapped in a scanner,
 * and ForEachLine passes each converted line to a callback; the string-list reader and the
 * converter share that loop. All writing ends in AppedTextLineToStream, which adds the byte-order
 * mark and line end. Ownership of the stream differs: OpenTextFile gives it to the scanner,
 * ReadStringList leaves it with the caller.
 */
#include "text/qxTextUtils.h"

#include <cstdint>
#include <cstdlib>

#include "foundation/qxFileReplace.h"
#include "foundation/qxUTF8.h"
#include "foundation/roDeroVidod.h"
#include "foundation/veVuvaZedada.h"
#include "foundation/ziZevod.h"

namespace orv {

namespace {

constexpr uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};
constexpr uint8_t kLineEnd[2] = {13, 10};

// The file open for reading as the text utilities read files; nil when it is missing or cannot be
// opened.
TRef<TFileStream> OpenForReading(const std::u16string& fileName) {
  if (!FileExists(fileName)) return nullptr;
  try {
    return New<TFileStream>(fileName, am_Read, dm_DenyWrite, om_OpenExisting);
  } catch (const Exception&) {
    return nullptr;
  }
}

// Hands every line of the text to addLine, which answers false to stop. False when a line does not
// convert or addLine stopped.
template <class F>
bool ForEachLine(TTextScanner* scanner, F&& addLine) {
  // A scanner that cannot be reset counts as having no lines, so an empty text is a success.
  if (!scanner->Reset()) return true;
  int64_t pos = 0;
  int32_t len = 0;
  std::u16string line;
  while (GetTextLine(scanner, pos, len)) {
    if (!scanner->GetText(pos, len, line) || !addLine(line)) return false;
  }
  return true;
}

// Checks that an existing destination can be opened for writing, as overwriting it in place would
// need. False when it cannot be opened.
bool DestinationWritable(const std::u16string& destination) {
  if (!FileExists(destination)) return true;
  try {
    // The temporary stream is released at the end of this statement, so the probe does not keep
    // the file open until the replacement.
    New<TFileStream>(destination, am_Write, dm_DenyWrite, om_OpenExisting);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

TRef<TTextScanner> OpenTextFile(const std::u16string& fileName) {
  TRef<TFileStream> stream = OpenForReading(fileName);
  if (!stream) return nullptr;
  try {
    // Detach gives up the local reference and true makes the scanner the owner, so the file stays
    // open while the scanner lives.
    return AllocTextReaderFormStream(stream.Detach(), true);
  } catch (const Exception&) {
    return nullptr;
  }
}

bool ReadStringList(TStream* stream, TStringList* list) {
  if (!list) return false;
  try {
    TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream, false);
    if (!scanner) return false;
    return ForEachLine(scanner.Get(), [list](const std::u16string& line) {
      list->Add(line);
      return true;
    });
  } catch (const Exception&) {
    return false;
  }
}

bool ReadStringListFromFile(const std::u16string& fileName, TStringList* list) {
  TRef<TFileStream> stream = OpenForReading(fileName);
  return stream && ReadStringList(stream.Get(), list);
}

bool ConvertText(const std::u16string& sourceFileName, const std::u16string& destFileName) {
  TRef<TTextScanner> scanner = OpenTextFile(sourceFileName);
  if (!scanner) return false;
  TFileReplacement replacement;
  TFileStream* out = replacement.Begin(destFileName, am_Write);
  if (!out || !DestinationWritable(replacement.Target())) return false;
  try {
    // Passing true for every line still gives one mark, as only the first line finds the stream
    // empty.
    if (!ForEachLine(scanner.Get(),
                     [out](const std::u16string& line) { return AppedTextLineToStream(out, line, true); }))
      return false;
  } catch (const Exception&) {
    return false;
  }
  // Releases the scanner, and with it the source file, before Commit, since source and destination
  // may be the same file.
  scanner.Reset();
  return replacement.Commit();
}

bool AppedTextLineToStream(TStream* stream, std::u16string_view text, bool withBOM) {
  if (!stream) return false;
  // Size decides, not position: "ab" on an empty stream makes 3 + 2 + 2 = 7 bytes, a second "ab"
  // adds 4.
  if (withBOM && stream->GetSize() == 0) stream->WriteBuffer(kBom);
  try {
    stream->WriteBuffer(ByteSpan(WideStringToUTF8(text)));
    return stream->Write(kLineEnd, 2) == 2;
  } catch (const Exception&) {
    return false;
  }
}

bool AppedTextLineToFileEx(const std::u16string& fileName, std::u16string_view text, bool withBOM) {
  TRef<TFileStream> stream;
  try {
    stream = New<TFileStream>(fileName, am_Write, dm_DenyWrite, om_OpenAlways);
    // An existing file keeps its text only because writing starts behind it.
    stream->SetPosition(stream->GetSize());
  } catch (const Exception&) {
    return false;
  }
  return AppedTextLineToStream(stream.Get(), text, withBOM);
}

bool AppedTextLineToFile(const std::u16string& fileName, std::u16string_view text) {
  return AppedTextLineToFileEx(fileName, text, true);
}

}  // namespace orv
