#pragma once
// Whole-file text operations on top of the text scanners: open a text file in whatever encoding its
// byte-order mark announces, read all its lines into a string list, convert a text file into UTF-8
// with a byte-order mark and CR LF line ends, and append a line to a UTF-8 text file or stream.
//
// Missing, unreadable or locked files give nil or false: the errors of the file streams are caught
// here. Files are opened without a lock of their own (deny-write), so another reader is not kept out.

#include <string>
#include <string_view>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "foundation/qxStrings.h"
#include "text/qxTextScanner2.h"

namespace orv {

// A scanner over the file that owns its file stream; nil when the file does not exist or cannot be
// opened for reading. The caller frees the scanner, which closes the file.
TRef<TTextScanner> OpenTextFile(const std::u16string& fileName);

// Adds every line of the stream's text, from its start and behind a byte-order mark, to list (which is
// not cleared first). False when no scanner can be made or a line does not convert (the lines before
// it stay added); true also for an empty text. The stream stays the caller's.
bool ReadStringList(TStream* stream, TStringList* list);
// ReadStringList of the file; false, with list unchanged, when the file does not exist or cannot be
// opened. The file is closed in every case.
bool ReadStringListFromFile(const std::u16string& fileName, TStringList* list);

// Writes the lines of the source to the destination in UTF-8, a byte-order mark before the first line
// and CR LF after every line; an empty source gives an empty destination. False when the source cannot
// be opened (no destination is made), the destination cannot be written, or a line does not convert
// or cannot be written. The text goes to a new file beside the destination that replaces it only when
// everything was written, so a failure leaves an existing destination as it was. The destination keeps
// its permissions; a destination that is a symbolic link is replaced at the link's target.
bool ConvertText(const std::u16string& sourceFileName, const std::u16string& destFileName);

// Writes the text in UTF-8 and CR LF at the stream's position; an empty stream first gets the UTF-8
// byte-order mark when withBOM is set. True when the line end was written; a write error of the line
// gives false, one of the byte-order mark raises. A nil stream gives false.
bool AppedTextLineToStream(TStream* stream, std::u16string_view text, bool withBOM);
// Appends the line at the end of the file, which is made when missing; false when it cannot be opened.
bool AppedTextLineToFileEx(const std::u16string& fileName, std::u16string_view text, bool withBOM);
// AppedTextLineToFileEx with the byte-order mark.
bool AppedTextLineToFile(const std::u16string& fileName, std::u16string_view text);

}  // namespace orv
