#pragma once
// What the 3D device layer's back end provides. Portable units of render3d/ (and of every later
// folder) draw only through the engine ALLOCENGINE makes and the abstract device classes of
// Dev3DCore; the back end (gl/) fills the hooks at its unit start:
//   gl/GLWrapper   ALLOCENGINE, IS3DENABLED
// The classes a back end derives from: T3DEngine, TRendererDevice, T3DRenderer, TDevShader,
// TDrawOperator, T3DTexture, T3DSurface, T3DVertexList (Dev3DCore). The back end reaches windows
// and their GL contexts through app/AppPorting.h, never through the window layer's own back end. A
// hook that no back end filled is named on standard error after the unit starts (and fails every
// test run). Each entry: its contract, then the threads that may call it.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"

namespace orv {

class T3DEngine;
enum TShaderCodeType : uint8_t;

// Makes the engine the device singleton becomes. Any thread: _3DEngine() calls it on first use under
// EngineLock; the engine's own operations then run on the main thread.
using TAllocEngineProc = TRef<T3DEngine> (*)();
extern TAllocEngineProc ALLOCENGINE;

// Whether a window may be put on the 3D layer; the portable default answers false until a back end
// says otherwise. Main thread.
using TIs3DEnabledProc = bool (*)();
extern TIs3DEnabledProc IS3DENABLED;

// Optional, nil: no back end compiles generated shader text ahead (the GL back end compiles source
// itself). Compiles Source of one shader stage into device code. Main thread.
using TShaderCompilerProc = bool (*)(const std::string& source, TShaderCodeType kind, TBytes& code);
extern TShaderCompilerProc SHADERCOMPILER;

}  // namespace orv
