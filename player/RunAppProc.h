#pragma once
// How the player reaches the rest of the desktop: documents, mail links and web pages open in the
// desktop's own programs through the opener (the program ORV_OPEN_PROGRAM names, else "xdg-open"
// found on PATH), and command lines run as child processes, waited for or not.
//
// Names and links come from shows. Nothing here runs a shell: the opener or the program starts with
// an argument vector, every name is exactly one argument (a relative name beginning with "-" is
// passed as "./" + name so that no program reads it as an option), and a name holding a zero
// character is refused. With RefuseApps, ShellOpen starts no application: bundles (".app"),
// programs inside them ("/Contents/MacOS/"), desktop entries (".desktop"), AppImages (".AppImage")
// in any letter case, and existing files with an execute permission bit.
//
// Failures show no message: they are swallowed or answered false. Main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/wpExceptions.h"

namespace orv {

class TFormServices;

ORV_DECLARE_EXCEPTION(EProcessError, Exception);

// The environment variable naming the desktop's opener.
constexpr char ORV_OPEN_PROGRAM_VARIABLE[] = "ORV_OPEN_PROGRAM";

// A child process: its program, its arguments, whether the caller waits for its end.
class TChildProcess : public TRefObject {
 public:
  // Starts the program; with Wait blocks until it ends and sets ExitCode. Raises EProcessError when
  // it cannot be started or waited for.
  void Start();

  std::u16string Executable;
  std::vector<std::u16string> Arguments;
  bool Wait = false;
  bool NoConsole = true;  // no terminal of its own, as a program the desktop starts
  int32_t ExitCode = 0;
};

// The opener program's name as set (ORV_OPEN_PROGRAM, else "xdg-open").
std::string OpenerProgram();

namespace RunAppProc {

// Opens FileName (without its quotes) with the desktop's program for it, or with the program
// AppName (without its quotes) when given; with RefuseApps applications are not started (above).
void ShellOpen(const std::u16string& fileName, const std::u16string& appName, bool refuseApps);
// Hands a URL with a scheme ("http://...", "mailto:...") to the opener; false for an empty URL, one
// without a scheme, or when the opener cannot be started.
bool OpenWebPage(const std::u16string& url);
// Opens the folder that holds Path (without its quotes).
void ShellExplore(const std::u16string& path);
// Starts the command line without waiting (Form and Folder are not used).
void RunAppForm(TFormServices* form, const std::u16string& commandLine, const std::u16string& folder);
// Runs the command line to its end; true and its exit status when it ran.
bool RunAppWait(TFormServices* form, const std::u16string& commandLine, uint32_t& exitCode);
// Printing is left to the document's program: does nothing.
void ShellPrint(const std::u16string& fileName);

}  // namespace RunAppProc

// S without one double quote at its start and one at its end.
std::u16string UnquoteArg(const std::u16string& s);
// Whether Path holds Ext followed by its end, a control character, a blank or a double quote.
bool FindAppExtension(const std::u16string& ext, const std::u16string& path);
// The tokens of a command line: blanks and control characters between tokens are skipped, a token
// in double quotes runs to the next quote and loses them, any other runs to the next blank; one
// empty token ends a line that ends in skipped characters.
std::vector<std::u16string> SplitCommandLine(const std::u16string& s);
// The child process of a command line, nil for an empty one: a first token with the extension
// ".app" (exactly) or a video extension goes to the opener; any other first token is the program,
// the other tokens its arguments.
TRef<TChildProcess> MakeProcess(const std::u16string& commandLine, bool wait);
// The name as one argument for a program: a relative name beginning with "-" gets "./" before it.
std::u16string SafeFileArgument(const std::u16string& name);

}  // namespace orv
