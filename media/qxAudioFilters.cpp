/*
 * Opens sound files as audio sources and passes a source through a linked chain of filters, each
 * holding a reference to the older one.
 */
#include "media/qxAudioFilters.h"

namespace orv {

TAudioFilter::TAudioFilter(TRef<TAudioFilter> next, TAudioFilterType filterType, std::u16string params)
    : FNext(std::move(next)), FFilterType(filterType), FParams(std::move(params)) {}

void TAudioFilter::Dispose() {
  FNext.Reset();
  TRefObject::Dispose();
}

TRef<TAudioSource> TAudioFilter::GetFiltered(TRef<TAudioSource> source) {
  // With B made over A, B first asks A for its result, so the source comes out as B(A(source)).
  if (FNext) source = FNext->GetFiltered(std::move(source));
  return GetFilteredInt(std::move(source));
}

TRef<TAudioSource> TAudioFilter::GetFilteredInt(TRef<TAudioSource> source) {
  return source;
}

TRef<TAudioSource> TAudioAccessor::DoGetAudio(const std::u16string& fileName, double start) {
  return LoadAudioFromFile(fileName, start);
}

TRef<TAudioSource> GetAudio(TAudioAccessor* accessor, const std::u16string& fileName, double start) {
  TRef<TAudioSource> source =
      accessor ? accessor->DoGetAudio(fileName, start) : LoadAudioFromFile(fileName, start);
  // A position equal to the size passes, so starting exactly at the end still gives a source.
  if (source && source->GetBytePos() > source->GetSize()) return nullptr;
  return source;
}

TRef<TAudioSource> GetAudioEx(TAudioAccessor* accessor, const std::u16string& fileName, double start,
                              const TAudioFormat& format) {
  return ConvertAudioSource(GetAudio(accessor, fileName, start), format);
}

}  // namespace orv
