#pragma once
// What the text subsystem's back end provides. Portable units of text/ (and of every later folder)
// reach the installed fonts only through the services these hooks hand out; the back end (ft/, over
// FreeType, HarfBuzz and fontconfig) fills them at its unit starts:
//   ft/ftTextVectorizer2   ALLOCVECTORIZER
//   ft/ftTextServices      FONTUTILS
// The classes a back end derives from: TVectorizer (qxTextVectorizer), TFontUtils
// (qxTextServices), TTextElementEx (qxTextElementEx). A hook that no back end filled is named on
// standard error after the unit starts (and fails every test run). Each entry: its contract, then
// the threads that may call it.

#include "foundation/SysObj.h"

namespace orv {

class TFontUtils;
class TVectorizer;

// A new vectorizer: text into glyph-level elements, a glyph identity into its outline, a font into
// the metrics of vector text. The portable default answers nil. Any thread: the font library runs
// every call under its one lock.
using TAllocVectorizerFunc = TRef<TVectorizer> (*)();
extern TAllocVectorizerFunc ALLOCVECTORIZER;

// Font services for plain lines of UI text (sizes, underline metrics, widths, a rendered line as an
// image); nil until a back end installs them, freed at the end of the run. Any thread, as above.
extern TRef<TFontUtils> FONTUTILS;

}  // namespace orv
