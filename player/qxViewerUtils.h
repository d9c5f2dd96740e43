#pragma once
// What the player does with its command line and its environment before any window exists: the
// display test that can stop it, the log and colour options, the start position, the raw switches,
// and the loading of the FFmpeg libraries (the program's own "LibAV" copy, else the system's). Also
// the About box and the product name.
//
// Options read here (keys in lower case; values are the tokens after the command): "log" (the log
// to standard output), "filelog" (the log to the program file with ".log", recreated; wins over
// "log"), "noicc" (colour management off), "icc" [V] (display profile override: "sRGB", "AdobeRGB",
// "FunkyRGB", "auto" or nothing for DisplayProfileName, else an ICC file), "slide" N and "time" N.
// Raw switches, whole tokens compared exactly: "-startup", "-nomouse", "/s" and "/S".
//
// Main thread: everything here runs in the start sequence or on the window's thread.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/wpCommandLine.h"

namespace orv {

class TFormServices;
class TZylShowLocator;

// The maker's web site, which the About box's first button opens. A setting: written at start-up (or
// by tests), never from outside input.
extern std::u16string ABOUTSITEADDRESS;
// The page where a newer player is downloaded, opened from the box that refuses a show too new for
// this player. A setting, as above.
extern std::u16string PLAYERDOWNLOADADDRESS;

// The program's exit statuses besides 0 and 128 + the number of the signal that ended it: the
// show's close-dialog action ends it with 1; a start that plays no show (the show named cannot be
// opened, no display, no OpenGL 3.3, a display of too few colours, memory or a thread the start
// cannot get, a start that fails on its own) with 2, so that whoever started it can tell a failure
// from the action.
inline constexpr int32_t EXIT_CLOSE_DIALOG = 1;
inline constexpr int32_t EXIT_FAILED_START = 2;

// The extensions of packed shows (without dot), in the order the player knows them.
extern const std::vector<std::u16string> PACKED_SHOW_EXT_LIST;

namespace qxViewerUtils {

// True when the main display has more than 15 bits per pixel, or when no display answered (depth 0:
// the start that follows fails and says why); otherwise the start-up error line "Currently you have
// 256 or 16 colors display mode." CR "Set True color or High color display mode." goes to standard
// output and the answer is false.
bool CheckRequirements();

// The log commands, the log prologue, then ShowColorOptions.
void InitZylParams();

// Loads the FFmpeg libraries once: from the "LibAV" folder of the bundle's frameworks folder when it
// exists (label "Bundle"), else the system's own (label "System"). After a success later calls do
// nothing; after a failure every call tries again. The locator is not used.
void InitVideoDlls(TZylShowLocator* locator = nullptr);
// What a show needs before it opens: the FFmpeg libraries.
void InitShow(TZylShowLocator* locator);

// True when one raw token after the program path equals text exactly (letter case counts).
bool FindCommandParam(const std::u16string& text);
// Value number index (0-based) of the command key (compared lower-cased); false and an empty value
// when the command or that value is absent.
bool GetCommandValueEx(TCommandsStorage* storage, const std::u16string& key, int32_t index,
                       std::u16string& value);
// GetCommandValueEx on COMMANDS.
bool GetCommandValue(const std::u16string& key, int32_t index, std::u16string& value);
// The start position: "slide" N gives the 0-based slide index N - 1, else "time" N the position
// N - 1 ms with IsTime set; a value that is no 32-bit integer, or below 1, gives 0.
int32_t GetCommandSlideIndex(TCommandsStorage* storage, bool& isTime);

// Shows the About box modally over the window of formServices (made on first use, kept until the
// unit ends); its first button opens the maker's web site.
void ShowAboutMessage(TFormServices* formServices);
// "Orvandel Player 12.0 Beta 1".
std::u16string GetProductName();

// The real file of a packed show: the previewed project's executable name unchanged; else the first
// existing sibling with the extension "orvandel", "vorshow" or "exe" (the name itself when it has that
// extension); else the bundle's "Contents/Resources/slideshow.dat" of the name's ".app" folder; else
// the name unchanged.
std::u16string RestoreBundle(const std::u16string& fileName);
// Every "\" becomes "/".
std::u16string RestoreRightPath(const std::u16string& path);
// Whether the text after the name's last dot is one of the extensions (given without dot), letter
// case folded; false for a name without extension.
bool CheckExtList(const std::u16string& fileName, const std::vector<std::u16string>& extensions);
// The player's error box over the window: Text under ErrorCaption, the error icon, one "Ok" button;
// in the light palette.
void ZylErrorMessage(TFormServices* formServices, const std::u16string& text);
// "*.a;*.b;..." from the extensions, from the last to the first when Reverse.
std::u16string JoinExtFilter(const std::vector<std::u16string>& extensions, bool reverse);

}  // namespace qxViewerUtils

// The program file's name without folder and extension, then " Error".
std::u16string ErrorCaption();
// One line on standard output: ErrorCaption, ":  ", message.
void PrintStartupError(const std::u16string& message);
// A start that cannot go on (no display, no application, no thread, no graphics, no memory): one line
// on standard error, ErrorCaption, ":  ", Why, and the exit status of a failed start. Nothing is
// drawn for it: what failed may be what a box needs.
void FailStart(std::string_view why) noexcept;
// What a failure of the start says to the user: memory the start could not get is named as such,
// whatever the allocation that failed; anything else by its own message.
std::string StartFailureText(const std::exception_ptr& error);
// The colour-management commands: "noicc" turns it off and nothing else; "icc" sets the display
// profile override (nil for a file that does not exist; sRGB for one that cannot be read or holds
// no ICC profile).
void ShowColorOptions();
// Loads FFmpeg from folder; "FFMpeg Inited from : " label on standard output when it loaded. False
// without trying when folder is empty or does not exist.
bool InitFFMpegFromFolder(const std::u16string& folder, const std::u16string& label);
// True when the list holds text exactly.
bool FindParamInList(TStringList* list, const std::u16string& text);

}  // namespace orv
