/*
 * Starts the vectorizer hook on a placeholder that returns nil; the registered check compares
 * against its address to tell whether another function was installed.
 */
#include "text/qxTextVectorizer.h"

#include "foundation/qxUnits.h"

namespace orv {

namespace {

TRef<TVectorizer> NoVectorizer() {
  return nullptr;
}

}  // namespace

const TFontParams DEFFONTPARAMS = FontParams(u"Arial", 72, {}, CL_BLACK, CL_WHITE, true);

TAllocVectorizerFunc ALLOCVECTORIZER = NoVectorizer;

namespace {

const TPortingHook AllocVectorizerFilled("ALLOCVECTORIZER", [] { return ALLOCVECTORIZER != &NoVectorizer; });

}  // namespace

}  // namespace orv
