#pragma once
// What a back end of the media subsystem provides, and where it plugs in. The portable units reach
// foreign decoders only through what is declared here; a back end (the FFmpeg units for decoding)
// fills the hooks at its unit start.
//
// Each hook states its contract and its thread rule. "Unit start" means the hook is written only
// while the unit starts run (or by a test before it starts the objects that read it); readers may be
// on any thread afterwards.

#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "media/qxVideoSource.h"

namespace orv {

// ---------------------------------------------------------------------------------------------
// Video opener chain (nil until a frame source unit installs itself)

// Opens a stream as a frame source, or nil. With ownsStream the caller's reference on the stream is
// handed over: the source keeps it, or the hook gives it up when nothing opens the stream. Every unit
// that installs a pair keeps the pair it replaced and passes unclaimed names on to it. Written at
// unit start; called on the thread that opens a clip (slide loader or main thread).
using TOpenVideoFunc = TRef<TFrameSource> (*)(TStream* stream, bool ownsStream,
                                              const std::u16string& fileName,
                                              const qxVideoSource::TVideoExtParams& extParams);
extern TOpenVideoFunc OPENVIDEOFUNC;

// True when some installed source may open the file (by its name). Written at unit start; called on
// any thread.
using TCheckVideoFunc = bool (*)(const std::u16string& fileName);
extern TCheckVideoFunc CHECKVIDEOFUNC;

}  // namespace orv
