#pragma once
// What a back end of the media subsystem provides, and where it plugs in. The portable units reach
// sound output and foreign decoders only through what is declared here; the back ends, libraries of
// their own, fill the hooks at their unit starts:
//   sdl/sdlWaveOut   the output device (SetWaveOut)
//   the decoding back end (FFmpeg)   GETAUDIOSOURCEFUNC, GETAUDIOCONVERTERFUNC, GETAUDIODURATIONFUNC,
//                                    LOADDECODERLIBRARIES, REGISTERIMAGEDECODER (ff/SysFFMpegImageLoader)
//   ff/FFMpegVideoSource2   the FFmpeg frame source, first in the video opener chain
// Each frame source unit joins the video opener chain at its own start. The decoding hooks have a
// portable answer while nil (WAV through the player's own reader); an output device that no back end
// installed is named on standard error after the unit starts (and fails every test run).
//
// Each hook states its contract and its thread rule. "Unit start" means the hook is written only
// while the unit starts run (or by a test before it starts the objects that read it); readers may be
// on any thread afterwards.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "foundation/ziZevod.h"
#include "media/qxAudioSource.h"
#include "media/qxVideoSource.h"

namespace orv {

// ---------------------------------------------------------------------------------------------
// Decoding hooks (nil until a back end installs them)

// Opens a stream as a source at a start in ms, or nil. With takeOwnership the caller's stream
// reference becomes the source's on success and stays the caller's on failure; without, a source
// takes its own. Written at unit start; called on the thread that opens a sound.
using TGetAudioSourceFunc = TRef<TAudioSource> (*)(TStream* src, const std::u16string& srcFN,
                                                   bool takeOwnership, double aPosition);
extern TGetAudioSourceFunc GETAUDIOSOURCEFUNC;

// A source that delivers source in the target format, holding its own reference on source, or nil.
// Written at unit start; called on the thread that opens a sound.
using TGetAudioConverterFunc = TRef<TAudioSource> (*)(TAudioSource* source, const TAudioFormat& target);
extern TGetAudioConverterFunc GETAUDIOCONVERTERFUNC;

// True with the sound's length in ms when the back end can tell it; may move the stream (the caller
// puts it back). Written at unit start; called on any thread.
using TGetAudioDurationFunc = bool (*)(TStream* stream, const std::u16string& fileName, double& duration);
extern TGetAudioDurationFunc GETAUDIODURATIONFUNC;

// Makes the decoders use the libraries of folder (empty: the system's own copy, as the build found
// it) and loads them; true when they can be used. Nil answers false: no foreign decoders. Written at
// unit start; called on the main thread before clips open.
using TLoadDecoderLibrariesFunc = bool (*)(const std::u16string& folder);
extern TLoadDecoderLibrariesFunc LOADDECODERLIBRARIES;

// Offers the back end's still-picture decoder to the image-loader registry for the extensions (given
// without a dot). Nil: the back end decodes no still pictures. Written at unit start; called on the
// main thread while the program starts.
using TRegisterImageDecoderFunc = void (*)(const std::vector<std::u16string>& extensions);
extern TRegisterImageDecoderFunc REGISTERIMAGEDECODER;

// ---------------------------------------------------------------------------------------------
// The media clock

// The millisecond tick of the sound layer (feeder positions, the show clock, stream pause times);
// nil means TimeGetTime. Written at unit start or by a test; read on any thread.
using TMediaTickProc = uint32_t (*)();
extern std::atomic<TMediaTickProc> MediaTickProc;
uint32_t MediaTimeGetTime();

// ---------------------------------------------------------------------------------------------
// Sound output

class TWaveOutBuf;
class TWaveOutChannel;

// The pull callback of a stream: fills up to count bytes of data and returns how many it filled.
using TOnGetData = TMethod<int32_t(uint8_t* data, int32_t count)>;

// An output device. A back end derives from it and installs one with SetWaveOut at its unit start.
class TWaveOut : public TRefObject {
 public:
  // The format streams are asked in unless a player overrides it (DEFAUDIOFORMAT here). Any thread.
  virtual TAudioFormat DefBufferFormat();
  // A new stream of the format whose buffer holds bufferSize bytes, or nil when the device cannot
  // open one. Any thread (the music loader's, the show clock's).
  virtual TRef<TWaveOutBuf> AllocBuffer(const TAudioFormat& format, int32_t bufferSize) = 0;
  // A feeder channel (media/qxWaveOut.h) playing source in the default format. Any thread.
  TRef<TWaveOutChannel> AllocChannel(TRef<TAudioSource> source);
  // Whether the device takes its data at the pace of real time, so that what it played measures
  // time; false for an output that plays nowhere and takes data at a pace of its own. True here.
  // Any thread.
  virtual bool PlaysInRealTime();
};

// One output stream of a device. After AllocBuffer only the feeder thread of its channel calls it;
// its release may happen on any thread.
class TWaveOutBuf : public TRefObject {
 public:
  // Holds a reference on the owner; the step is that of the format.
  TWaveOutBuf(TWaveOut* owner, const TAudioFormat& format, int32_t bufferSize);
  void Dispose() override;

  // The stream's volume, 0 to 1. Feeder thread.
  virtual float GetVolume() = 0;
  // Sets the volume, clamped to 0..1. Feeder thread.
  virtual void SetVolume(float value) = 0;
  // Pulls through OnGetData as much PCM as the stream has room for; false when nothing was taken.
  // Feeder thread; never waits for the device.
  virtual bool UpdateData() = 0;
  // Starts (or resumes) playing at full volume. Feeder thread.
  virtual void Start() = 0;
  // Pauses; the stream keeps its data and its position. Feeder thread.
  virtual void Stop() = 0;
  // Bytes (in the stream's format) the device has played since the stream was made; a paused stream's
  // position stands. Feeder thread.
  virtual int64_t GetPlayPos() = 0;
  // Begins a fade to silence over ms and answers the play position at which the stream may be
  // stopped without a click; here no fade: GetPlayPos. Feeder thread.
  virtual int64_t FadeOut(int32_t ms);

  TWaveOut* GetOwner() const { return FOwner.Get(); }
  const TAudioFormat& GetFormat() const { return FFormat; }
  int32_t GetBufferSize() const { return FBufferSize; }
  int32_t GetStep() const { return FStep; }

  // Set by the feeder before the first UpdateData.
  TOnGetData OnGetData;

 protected:
  TRef<TWaveOut> FOwner;
  TAudioFormat FFormat;
  int32_t FBufferSize = 0;
  int32_t FStep = 0;
};

// The current output device; nil when none is installed. Any thread.
TWaveOut* WaveOut();
// Installs device, taking over the caller's reference, and releases the previous one; nil leaves
// none. Unit starts and ends (and tests, while no sound plays).
void SetWaveOut(TWaveOut* device);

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

// What an opener of the chain does with a stream it does not take: hands it on to Next, the opener
// it replaced, as it came (ownsStream included); with no opener before it the chain ends there, and
// the caller's reference, when handed over, is given up. The next opener's source, or nil. Called by
// the openers, on their thread.
TRef<TFrameSource> PassToNextOpener(TOpenVideoFunc next, TStream* stream, bool ownsStream,
                                    const std::u16string& fileName,
                                    const qxVideoSource::TVideoExtParams& extParams);

// True when some installed source may open the file (by its name). Written at unit start; called on
// any thread.
using TCheckVideoFunc = bool (*)(const std::u16string& fileName);
extern TCheckVideoFunc CHECKVIDEOFUNC;

}  // namespace orv
