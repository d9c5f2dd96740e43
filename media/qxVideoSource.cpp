#include "media/qxVideoSource.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/qxDateTimeUtils.h"
#include "foundation/qxGuards.h"
#include "foundation/qxHashUtils.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/reDezoVuvuvIr.h"
#include "foundation/roDeroVidod.h"
#include "foundation/veVuvaZedada.h"
#include "foundation/vuZivuvoRadez.h"
#include "foundation/zuVed.h"
#include "media/MediaPorting.h"

namespace orv {

TOpenVideoFunc OPENVIDEOFUNC = nullptr;
TCheckVideoFunc CHECKVIDEOFUNC = nullptr;

const TVideoParams DEFVIDEOPARAMS = [] {
  TVideoParams p;
  p.FrameRateNum = 1;
  p.FrameRateDen = 1;
  return p;
}();

namespace qxVideoSource {
const TVideoExtParams DEFVIDEOEXTPARAMS{};
}  // namespace qxVideoSource

namespace {

// The parameter cache: the records, the index of each key, and the lock over both, which the unit
// start makes and its end gives up. Entries are never removed while the program runs.
struct TVideoParamsCache {
  TRef<TSafeCriticalSection> Lock;
  std::vector<TVideoParams> Items;
  TIntHashList Index{};
};

TVideoParamsCache Cache;

void InitQxVideoSource() {
  IntHashList_Init(Cache.Index);
  Cache.Lock = New<TSafeCriticalSection>();
}

void FinalizeQxVideoSource() {
  TRef<TSafeCriticalSection> lock = std::move(Cache.Lock);
  TSafeLockGuard guard(lock.Get());
  Cache.Items.clear();
  Cache.Items.shrink_to_fit();
  IntHashList_Free(Cache.Index);
}

TUnitRegistration QxVideoSourceUnit(uo_qxVideoSource, "qxVideoSource", InitQxVideoSource,
                                    FinalizeQxVideoSource);

// The file's name and its modification time to the second; a file whose information cannot be read
// gets the empty time.
std::string CacheKey(const std::u16string& fileName, const TFileParams& info) {
  return WideStringToUTF8(fileName) + ":" +
         WideStringToUTF8(DateTimeToString(info.LastWriteTime, u"DD.MM.YYYY", TF_HOURMINUTESECOND));
}

void StoreParams(const std::string& key, const TVideoParams& params) {
  if (!Cache.Lock) return;  // before the unit's start or after its end
  TSafeLockGuard guard(Cache.Lock.Get());
  if (IntHashList_IsAssigned(Cache.Index, key)) return;
  // 16 slots at first, doubled whenever they are full.
  if (Cache.Items.size() == Cache.Items.capacity())
    Cache.Items.reserve(std::max<size_t>(16, Cache.Items.capacity() * 2));
  Cache.Items.push_back(params);
  IntHashList_SetValue(Cache.Index, key, int32_t(Cache.Items.size() - 1));
}

bool FindParams(const std::string& key, TVideoParams& params) {
  if (!Cache.Lock) return false;
  TSafeLockGuard guard(Cache.Lock.Get());
  const int32_t i = IntHashList_GetValue(Cache.Index, key, -1);
  if (i < 0 || size_t(i) >= Cache.Items.size()) return false;
  params = Cache.Items[size_t(i)];
  return true;
}

int32_t ClampToInt32(double v) {
  if (std::isnan(v)) return 0;
  return int32_t(std::clamp(v, double(std::numeric_limits<int32_t>::min()),
                            double(std::numeric_limits<int32_t>::max())));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TVideoParams

double TVideoParams::GetDurationInMs() const {
  if (FrameRate > 0) return FrameCount * 1000.0 / FrameRate;
  ORV_ASSERT_FAIL("TVideoParams.GetDurationInMs: unknown frame rate");
  return 0;
}

// ---------------------------------------------------------------------------------------------
// TVideoSource

bool TVideoSource::Seek(double, TFrameInfo&) {
  return false;
}

double TVideoSource::GetFrameTimeLerp(double startTime, double endTime, double time) {
  const double d = endTime - startTime;
  const double e = time - startTime;
  if (d > 0 && e > 0 && d >= e) return e / d;
  return 0;
}

std::u16string TVideoSource::GetFramePixelFormat() {
  return u"PF_BGRA8";
}

bool TVideoSource::IsHWDecoder() {
  return false;
}

// ---------------------------------------------------------------------------------------------
// TFrameSource

void TFrameSource::Dispose() {
  if (Tags) {
    Tags->FreeItems();
    Tags.Reset();
  }
  TVideoSource::Dispose();
}

TList* TFrameSource::GetTags() {
  if (!Tags) Tags = New<TList>();
  return Tags.Get();
}

bool TFrameSource::Seek(double time, TFrameInfo& info) {
  CurrentFrame = GetFrameIndex(time);
  return Decode(info);
}

bool TFrameSource::Decode(TFrameInfo& info) {
  const bool result = DecodeFrameEx(CurrentFrame, info);
  ++CurrentFrame;
  return result;
}

double TFrameSource::GetFrameTime(int32_t index, bool& isLast) {
  if (!(Params.FrameRate > 0)) return 0;
  if (FrameDuration == 0) FrameDuration = 1000.0 / Params.FrameRate;
  const double start = index * FrameDuration;
  isLast = GetDurationInMs() <= start + FrameDuration;
  return start;
}

int32_t TFrameSource::GetFrameIndex(double time) {
  return ClampToInt32(std::trunc(time * Params.FrameRate * 0.001));
}

bool TFrameSource::DecodeFrameEx(int32_t index, TFrameInfo& info) {
  info.Index = index;
  if (Params.FrameRate > 0) {
    info.StartTime = GetFrameTime(index, info.IsLast);
    bool nextIsLast = false;
    info.EndTime = GetFrameTime(index + 1, nextIsLast);
  } else {
    info.StartTime = 0;
    info.EndTime = 0;
    info.IsLast = true;
  }
  return DecodeFrame(index);
}

// ---------------------------------------------------------------------------------------------
// TYUVImage

TYUVImage::TYUVImage(int32_t width, int32_t height) : Width(width), Height(height) {}

// ---------------------------------------------------------------------------------------------
// Opening

TRef<TFrameSource> PassToNextOpener(TOpenVideoFunc next, TStream* stream, bool ownsStream,
                                    const std::u16string& fileName,
                                    const qxVideoSource::TVideoExtParams& extParams) {
  if (next) return next(stream, ownsStream, fileName, extParams);
  if (ownsStream) Free(stream);  // nothing after this opener will take it
  return nullptr;
}

TRef<TFrameSource> OpenVideo(TStream* stream, bool ownsStream, const std::u16string& fileName) {
  return OpenVideoEx(stream, ownsStream, fileName, qxVideoSource::DEFVIDEOEXTPARAMS);
}

TRef<TFrameSource> OpenVideoEx(TStream* stream, bool ownsStream, const std::u16string& fileName,
                               const qxVideoSource::TVideoExtParams& extParams) {
  const TOpenVideoFunc open = OPENVIDEOFUNC;
  if (!open) return nullptr;
  const TCheckVideoFunc check = CHECKVIDEOFUNC;
  if (check && !check(fileName)) {
    NoteRefusal(u"no clip decoder takes the extension \"" + ExtractFileExt(fileName) + u"\"");
    if (ownsStream) Free(stream);
    return nullptr;
  }
  TRef<TFrameSource> source = open(stream, ownsStream, fileName, extParams);
  if (source) {
    TFileParams info;
    GetFileInfo(fileName, info);  // a failed read leaves the empty time in the key
    StoreParams(CacheKey(fileName, info), source->Params);
  }
  return source;
}

TClipStream::TClipStream(TRef<TStream> source, const std::u16string& fileName)
    // The window takes a reference of its own; the caller's goes with the argument.
    : TPartialStream(source.Get(), 0, source ? source->GetSize() : 0, false), FFileName(fileName) {}

void TClipStream::Fail(const std::u16string& reason) {
  if (!FFailed.exchange(true)) LogRefusal(rf_Clip, FFileName, reason);
}

int32_t TClipStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  const int64_t position = GetPosition();
  int32_t done = 0;
  try {
    done = TPartialStream::Read(buffer, offset, count);
  } catch (const std::exception& e) {
    // The reader's own failure: the clip cannot go on either.
    Fail(u"a read failed (" + OEM2String(e.what()) + u")");
    throw;
  }
  // The window's reads go on until the count or the window's end unless the file gave nothing.
  if (done < count && position + done < GetSize()) {
    Fail(u"the file ended at byte " + Int64ToStr(position + done) + u" of its " + Int64ToStr(GetSize()));
    throw EStreamReadError();
  }
  return done;
}

TRef<TFrameSource> OpenClip(const TClipStreamOpener& openStream, const std::u16string& fileName,
                            const qxVideoSource::TVideoExtParams& extParams) {
  // The show gets the error picture or nothing for what is refused here; the line says why, however
  // often the slide is built. Opening happens within the scope, so that what the file's reader
  // refused (a name that is no regular file, say) is the reason given.
  TRefusalScope refusal;
  try {
    TRef<TStream> stream = openStream ? openStream() : nullptr;
    if (!stream) {
      refusal.Refuse(rf_Clip, fileName, u"not found");
      return nullptr;
    }
    // Without an opener the stream would stay with nobody to free it.
    if (!OPENVIDEOFUNC) {
      refusal.Refuse(rf_Clip, fileName, u"no video decoder is installed");
      return nullptr;
    }
    // The decoder reads the file through a window of the size it has now, which tells a file cut
    // short while the clip plays from the clip's end.
    TRef<TClipStream> clip = New<TClipStream>(std::move(stream), fileName);
    TRef<TFrameSource> source = OpenVideoEx(TRef<TClipStream>(clip).Detach(), true, fileName, extParams);
    if (!source) {
      refusal.Refuse(rf_Clip, fileName, u"no clip decoder reads it");
      return nullptr;
    }
    source->ClipStream = clip;
    return source;
  } catch (const std::exception& e) {
    // A file cut short or failing under the reader: the clip is refused like one nothing opens, and
    // the slide that shows it is still built.
    NoteRefusal(u"cannot be read (" + OEM2String(e.what()) + u")");
    refusal.Refuse(rf_Clip, fileName, u"cannot be read");
    return nullptr;
  }
}

TVideoParams GetVideoFileParams(const std::u16string& fileName) {
  TVideoParams result = DEFVIDEOPARAMS;
  TFileParams info;
  if (!GetFileInfo(fileName, info)) return result;
  const std::string key = CacheKey(fileName, info);
  if (FindParams(key, result)) return result;
  // Without an opener nothing reads the file, and the stream would stay with nobody to free it.
  if (!OPENVIDEOFUNC) return result;
  try {
    TRef<TFileStream> stream = New<TFileStream>(fileName, am_Read, dm_DenyWrite, om_OpenExisting);
    TRef<TFrameSource> source = OpenVideo(stream.Detach(), true, fileName);
    if (!source) return DEFVIDEOPARAMS;
    StoreParams(key, source->Params);
    result = source->Params;
  } catch (...) {
    // A file that cannot be opened or read has the default parameters.
    return DEFVIDEOPARAMS;
  }
  return result;
}

int32_t GetDuration(const TVideoParams& params) {
  if (!(params.FrameRate > 0)) return 0;
  return ClampToInt32(std::nearbyint(params.FrameCount / params.FrameRate * 1000));
}

bool NeedConvertVideo(const TVideoParams& params) {
  return params.Codec == u"H264" && int64_t(params.Size.cx) * int64_t(params.Size.cy) > 920000;
}

}  // namespace orv
