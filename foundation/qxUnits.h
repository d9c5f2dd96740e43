#pragma once
// Ordered unit start and end. Every unit that has work to do when the program starts or ends
// registers one step with a rank; RunUnitInitializations runs the starts in rank order and
// RunUnitFinalizations the ends in reverse order. C++ leaves the order of static initialisation
// across files undefined, so the ranks below fix it explicitly: a unit's rank is its place in the
// start order of the whole program.

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

enum TUnitOrder : int32_t {
  // Foundation, in start order.
  uo_SysLock = 100,
  uo_SysObj = 200,
  uo_ziZevod = 300,
  uo_qxBitUtils = 400,
  uo_qxUTF8 = 500,
  uo_qxDateTimeUtils = 600,
  uo_macFileAPI = 700,
  uo_qxCaseFoldingRes = 800,
  uo_qxCaseFolding = 900,
  uo_roDeroVidod = 1000,
  uo_vuViziriv2 = 1100,
  uo_qxStream = 1200,
  uo_qxFileUtils = 1300,
  uo_veVuvaZedada = 1400,
  uo_qxLog = 1500,
  uo_zuVed = 1600,
  uo_qxByteString = 1700,
  uo_qxMonitors = 1800,
  // Units started later, among those of other subsystems.
  // The INI tree's lock for building hashes; trees are read from the first unit that loads one.
  uo_qxIni = 1950,
  uo_qxText = 2000,
  uo_wpZLib = 2100,
  uo_qxTempManager = 2200,
  uo_qxLocal = 2300,
  uo_qxRandom = 2400,
  uo_qxUnicodeCharInfo = 2500,
  uo_qxResUtils = 2600,
  uo_qxDOM = 2800,
  uo_qxJSON = 3000,
  uo_qxVirtFileResSys = 3100,
  uo_wpCommandLine = 3200,
  uo_qxTextScanner2 = 3250,
  uo_qxTextUtils = 3300,
  // Raster images: pixel formats first, then the bitmap allocation chain (oldest hook first), the
  // image units, and the image loaders in the order they are offered a file.
  uo_SysPixelFormat = 3400,
  uo_qxBitmap = 3410,
  uo_SysBitmap = 3420,
  uo_FastDIB = 3430,
  uo_SysPng = 3440,
  uo_qxImage = 3450,
  uo_SysImage = 3460,
  // Colour profiles: the carried ICC data, then the profiles made from it; the carried pictures.
  uo_qxColorProfilesRes = 3465,
  uo_qxColorProfile = 3470,
  uo_qxMusIcoRes = 3475,
  // The built-in style sheet of the toolkit.
  uo_qxControlStylesRes = 3480,
  // The player's built-in table of texts.
  uo_qxZylViewerMessages = 3485,
  // The HEIF decoder's hooks (the HEIC loader calls them only when an image loads).
  uo_HeifCodec = 3495,
  // Colour engine: the Little CMS loader, then the transform hook that uses it; the float colour
  // converters; the colour-grade identity tables.
  uo_Lcms2 = 3496,
  uo_qxICCColorProfile = 3497,
  uo_qxFloatColorUtils = 3498,
  uo_ColorGradeGenerator = 3499,
  uo_macHeicLoader = 3500,
  uo_SysGfxLoader = 3510,
  uo_SysBitmapLoader = 3520,
  uo_SysJpegLoader = 3530,
  uo_SysPngLoader = 3540,
  uo_SysMusIcoLoader = 3550,
  uo_SysGifLoader = 3560,
  // The icon service (after the image units, so the service and its images go before them).
  uo_qxIconUtils = 3570,
  // Text and vector graphics: the portable font hooks first, then the units that fill them.
  uo_ftFontLibrary = 3590,
  uo_qxTextVectorizer = 3600,
  uo_qxTextServices = 3610,
  uo_ftTextVectorizer2 = 3620,
  uo_ftTextServices = 3630,
  // The process-wide glyph storage and its lock.
  uo_qxGlyphCache = 3640,
  // Per-letter text animation: the glyph operation table.
  uo_qxTextTransformUtils = 3670,
  // Object properties: the calculator table, the animated-field tables, the filter registry, the modifiers
  // (which add the easing curve to the table) and the field tables of the descriptions.
  uo_qxCalcUtils = 3700,
  uo_qxZylAniFields = 3705,
  uo_qxZylObjectFilters = 3710,
  uo_qxZylObjectMods = 3720,
  uo_qxZylObjectProps = 3730,
  // Show loading.
  uo_qxZylFileAccessor2 = 3800,
  uo_qxZylLoader2 = 3810,
  uo_qxZylSlideRandom = 3820,
  uo_qxZylPresetStore = 3830,
  // The template utilities fill their property-type ident table; they sit with show loading,
  // whose value readers they use, and need nothing of the units between.
  uo_qxTemplateIniUtils = 3840,
  uo_qxZylColorManagement = 3860,
  // Application layer.
  uo_qxTimer2 = 4000,
  uo_qxAppPostman = 4100,
  // The environment the libraries SDL loads read, settled before any of them starts.
  uo_SdlStartEnvironment = 4180,
  // The X error handler goes in before anything starts SDL's video, which keeps the handler it finds.
  uo_SdlX11Errors = 4190,
  uo_SdlApplication = 4200,
  uo_SdlMenuServices = 4210,
  // The clipboard: the platform-neutral global, then the SDL/X11 implementation that fills it.
  uo_qxClipbrd = 4250,
  uo_SdlClipbrd = 4260,
  uo_wpScreen = 4300,
  uo_SdlForms = 4310,
  uo_SdlFrameDialogs = 4320,
  // 3D device layer: the abstract device and its hooks, then the OpenGL back end that fills them.
  uo_Dev3DCore = 4400,
  uo_GLWrapper = 4410,
  // Sound: the global output device (released at the end), the SDL device that installs itself,
  // and the music player factory.
  uo_qxWaveOut = 4450,
  uo_sdlWaveOut = 4460,
  uo_qxMusic = 4470,
  // Frame toolkit: the garbage list of frame handlers (released last), the shared raster helper of
  // the state pictures, the shared style stores and the hook that picks light sections, and the
  // colour styles kept per palette.
  uo_qxDrawFrames = 4500,
  uo_qxControlStylesUtils = 4510,
  uo_qxControlStyles = 4520,
  uo_qxFrameControls = 4530,
  // Toolkit windows: the 3D form drawer fills the drawer hook; the draw form services fill the
  // window allocator and free the control styles shared by the windows of each palette.
  uo_qxDev3DDrawer = 4540,
  uo_qxDrawFormServices = 4550,
  // Standard controls: the focus-helper finder and the button text filter; the styled controls'
  // shared focus brush (released at the end) and the five allocation hooks their units fill.
  uo_qxStdFrameControls = 4560,
  uo_qxStyledControls = 4565,
  uo_qxStyledButton = 4570,
  uo_qxStyledCheckBox = 4575,
  uo_qxStyledRadioButton = 4580,
  uo_qxStyledScrollBar = 4585,
  uo_qxStyledSpeedButton = 4590,
  // Video: the clip parameter cache, the frame images of the 3D screen (which fill the drawer's
  // frame-image hooks), then the frame sources in the order they join the opener chain: the FFmpeg
  // source takes a rank between qxVideoSource and SoundVideoSource, so that sound files and GIF are
  // asked before it.
  uo_qxVideoSource = 4600,
  uo_YUVImage = 4610,
  uo_wpFFLoad = 4615,
  uo_FFMpegDll2 = 4620,
  uo_FFMpegVideoSource2 = 4630,
  uo_SoundVideoSource = 4640,
  uo_GifVideoSource = 4650,
  // Themed controls: the cached arrow pictures of the drawing helpers and their raster helper,
  // then the tab control, which fills its allocation hook, and its simple theme, which fills the
  // tab control's theme class.
  uo_qxThemedControlUtils = 4660,
  uo_qxThemedTabControl = 4670,
  uo_qxSimpleTabControlTheme = 4675,
  // The desktop's file dialogs fill the toolkit's three dialog hooks.
  uo_qxDesktopDialogs = 4680,
  // Sound through FFmpeg: the opener and converter hooks of the PCM layer (the kept opener is asked
  // after FFmpeg's).
  uo_FFMpegAudioSource = 4690,
  // Still pictures through FFmpeg: TIFF and WebP join the image loaders.
  uo_SysFFMpegImageLoader = 4691,
  // Image generators: the process-wide cache of button skin images and its lock.
  uo_ButtonGenerator2 = 4700,
  // Dialogs and editors: the one-line editor's context menu, the list theme's allocator hook.
  uo_qxStdFrameEdit = 4800,
  uo_qxFrameListTheme = 4810,
  // The desktop's menus show as the dialogs' pop-up menu: the menu back end's presenter.
  uo_qxPopupMenuPresenter = 4850,
  // Editor-side pictures and the icon caches.
  uo_qxGroupCheckListBoxRes = 4860,
  uo_qxFrameMediaControlsRes = 4861,
  uo_qxFrameTrackListThemeRes = 4862,
  uo_qxCommFrameIcons = 4865,
  // The multi-line editor's default context menu.
  uo_qxFrameMemo = 4880,
  // The colour picker's arrow, ring and pipette pictures.
  uo_qxZylColorDlg_Source = 4890,
  // The colour fields' transform to the display profile, kept per profile and freed at the end.
  uo_qxFrameColorPalette = 4891,
  // The tab strip's pictures, then the cache of nine-patches cut from them.
  uo_qxTabPanelRes = 4892,
  uo_qxTabOptionsList = 4893,
  // The pool of spare drag windows, emptied at the end.
  uo_qxFrameDragDropUtils = 4897,
  // The colour dialog's side: the process-wide cache of recent colours, freed at the end.
  uo_qxFrameColorHelper = 4900,
  // The effect editors' pictures: hour hands, shapes, direction arrows and the button sheets.
  uo_qxEffectHourHand_Res = 4905,
  uo_qxFrameEffectItemHelper_Res = 4906,
  uo_qxEffectDirection_Res = 4907,
  uo_qxEffectResource = 4908,
  // The shared parameter tables of the number and track-bar props.
  uo_qxFrameOptionsEditorProps = 4910,
  // Slide objects: the viewport and mask kinds chain themselves into the object factory.
  uo_ZylViewPort = 4920,
  // Video and audio objects chain themselves in after the viewports, and into the main-picture finders.
  uo_ZylVideoObject2 = 4930,
  // Playback engine: the silent log of the engine's and the music units' trace lines.
  uo_LogOff = 5000,
  // The slide producer: the process-wide load semaphore, aborted and freed at the end.
  uo_qxZylSlideUtils3 = 5010,
  // Slide-made transitions: the scene drawer's hook for library transitions.
  uo_ZylSlideEffect = 5020,
  // The engine fills the overlay's dialog hooks with the slides' mouse handling and hit test.
  uo_qxZylEngine2 = 5030,
  // Player application: the navigation-bar kinds chain themselves into the engine's factory hook,
  // the skinned bar first, the video bar after it.
  uo_NavBar2 = 6100,
  uo_VideoNavBar = 6110,
  // The user's language and locale: the system's locale services, the locale data of the
  // foundation, then the player's table of texts as the translation hook.
  uo_icuSysInfo = 6120,
  uo_SysLocal = 6125,
  uo_qxZylViewerLocal = 6130,
  // The screen-saver hooks: the kept instance is freed at the end.
  uo_qxScreenSaverUtils = 6140,
  // The start-up helpers: the About box and the loaded FFmpeg folder are let go at the end.
  uo_qxViewerUtils = 6150,
  // The main window's unit: the program's own file is the show played when nothing else is named.
  uo_MainUnit = 6160,
};

using TUnitProc = void (*)();

// Registers a unit's start and end steps (either may be nil). Declare one static instance per unit.
class TUnitRegistration {
 public:
  TUnitRegistration(int32_t rank, const char* name, TUnitProc init, TUnitProc fini);
};

// A hook of a porting header that some back end must fill at its unit start. Declare one static
// instance per hook beside the hook's definition; Filled answers whether a back end set it (hooks
// whose portable default is a fine answer have no instance).
class TPortingHook {
 public:
  TPortingHook(const char* name, bool (*filled)());
};

// Runs the start steps of every registered unit in rank order, then reports the porting hooks that
// no back end filled: one line each on standard error, "Hook not filled by any back end: <name>". A
// second call does nothing.
void RunUnitInitializations();
// The names of the registered porting hooks that are not filled now, in registration order.
std::vector<std::string> UnfilledPortingHooks();
// Writes "Hook not filled by any back end: <name>" on standard error for each of them.
void ReportUnfilledPortingHooks();
// Runs the end steps of the started units in reverse order. A second call does nothing.
void RunUnitFinalizations();
// True between the starts and the ends.
bool UnitsInitialized();

// The process arguments, recorded by the program's entry before the unit starts run, so that the
// command-line unit can parse them at its start.
void SetProcessArguments(int argc, char** argv);
int ProcessArgCount();
char** ProcessArgValues();

}  // namespace orv
