#pragma once
// The filter chain of a composite track item and a small opener of file sources. The mixer looks
// only at the type of an item's newest filter: aft_Reverse plays the item backwards.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "media/qxAudioSource.h"

namespace orv {

enum TAudioFilterType : uint8_t {
  aft_Reverse = 0,
  aft_Custom = 1,
};

class TAudioFilter : public TRefObject {
 public:
  // next is the filter that was the item's filter before this one.
  TAudioFilter(TRef<TAudioFilter> next, TAudioFilterType filterType, std::u16string params);
  void Dispose() override;

  // The source through the chain, the inner (older) filters first.
  TRef<TAudioSource> GetFiltered(TRef<TAudioSource> source);
  // This filter's own step; here the source unchanged.
  virtual TRef<TAudioSource> GetFilteredInt(TRef<TAudioSource> source);

  TAudioFilter* GetNext() const { return FNext.Get(); }
  TAudioFilterType GetFilterType() const { return FFilterType; }
  const std::u16string& GetParams() const { return FParams; }

 protected:
  TRef<TAudioFilter> FNext;
  TAudioFilterType FFilterType;
  std::u16string FParams;
};

// Opens sound files as sources.
class TAudioAccessor : public TRefObject {
 public:
  // Here LoadAudioFromFile.
  virtual TRef<TAudioSource> DoGetAudio(const std::u16string& fileName, double start);
};

// DoGetAudio of the accessor (LoadAudioFromFile for nil); nil when the source starts past its end.
TRef<TAudioSource> GetAudio(TAudioAccessor* accessor, const std::u16string& fileName, double start);
// GetAudio brought to the format.
TRef<TAudioSource> GetAudioEx(TAudioAccessor* accessor, const std::u16string& fileName, double start,
                              const TAudioFormat& format);

}  // namespace orv
