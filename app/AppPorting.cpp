#include "app/AppPorting.h"

#include "foundation/qxUnits.h"

namespace orv {

// The hooks no portable unit of app/ calls itself; the others are defined (and their checks registered) in
// the units that call them.
TClipboardCheckProc ClipboardCheckProc = nullptr;
TGLWindowOfHandleProc GLWindowOfHandle = nullptr;
TCreateHiddenGLWindowProc CreateHiddenGLWindow = nullptr;
TCurrentGLContextProc CurrentGLContext = nullptr;
TWatchEndSignalsProc WatchEndSignals = nullptr;
TCheckGLSupportProc CheckGLSupport = nullptr;

namespace {

const TPortingHook ClipboardCheckProcFilled("ClipboardCheckProc",
                                            [] { return ClipboardCheckProc != nullptr; });
const TPortingHook GLWindowOfHandleFilled("GLWindowOfHandle", [] { return GLWindowOfHandle != nullptr; });
const TPortingHook CreateHiddenGLWindowFilled("CreateHiddenGLWindow",
                                              [] { return CreateHiddenGLWindow != nullptr; });
const TPortingHook CurrentGLContextFilled("CurrentGLContext", [] { return CurrentGLContext != nullptr; });
const TPortingHook WatchEndSignalsFilled("WatchEndSignals", [] { return WatchEndSignals != nullptr; });
const TPortingHook CheckGLSupportFilled("CheckGLSupport", [] { return CheckGLSupport != nullptr; });

}  // namespace

}  // namespace orv
