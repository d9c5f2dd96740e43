#pragma once
// The global log: Log() is the log every subsystem writes to, SetLog installs another one, TStdLog
// writes to standard output, and StdDebugOut prints to standard output past the log.
//
// Lines that would come again and again (a frame that fails on every turn, a clip refused each time
// a slide is built) go through LogOnce: the first one is written, the repeats are not. Two users:
// LogCaughtException, for the catch blocks that keep the program going whatever was raised, and the
// refusals of media files (TRefusalScope): the code that refuses a picture, a clip or a sound notes
// why, and the caller that decides what the show gets instead writes one line with the file's name
// and that reason.
//
// Until the program installs its log, the global log is a TDumpLog, which drops everything. The
// program installs its log once at start-up, before other threads write to it: SetLog frees the log
// it replaces, so a thread still holding the old one would be left with a freed object.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/qxLog.h"

namespace orv {

// Standard output, one whole line at a time; no lock of its own.
class TStdLog : public TLog {
 public:
  void DefOutProc(const std::u16string& line) override;
};

// The current global log; never nil while the unit runs.
TLog* Log();
// Installs log and takes over the caller's reference to it; the previous log is released. Nil installs
// a new TDumpLog; the current log itself changes nothing.
void SetLog(TLog* log);
// SetLog of a new TDumpLog.
void ResetLog();

// The text as one line of standard output, without indent or prefix.
void StdDebugOut(const std::u16string& text);
// The text immediately followed by value in decimal.
void StdDebugOut(const std::u16string& text, int32_t value);

// The banners of the global log as a program writes them: the start banner (TLog::StdProlog) once its
// log is in place, and then the end banner (TLog::StdEpilog) once, by the first caller: the program's
// own end, or the watcher of the end signals that ends the process when that end takes too long. A
// caller that comes while another writes it waits for that write and writes nothing; without a start
// banner none is owed. Any thread; the unit's finalisation owes none any more.
void WriteStartBanner();
void WriteEndBanner();

// Writes line to the global log the first time key comes in this run; later calls with that key write
// nothing. True when the line was written. While the global log drops everything (before the program
// installs its log) nothing is written and no key is kept. Any thread. The keys kept are bounded
// (LogOnceKeyLimit): when they are all taken the record starts afresh, so a key may then be written once
// more.
bool LogOnce(const std::u16string& key, const std::u16string& line);
inline constexpr size_t LogOnceKeyLimit = 4096;

// For a catch block that lets the program go on: writes the exception being handled to the global log
// once per place for the run, as "<place>: <kind>: <message>". The kind of the system's exceptions
// (Exception) is their class name and the message theirs; of other standard exceptions the type's
// name and what(); anything else is "unknown exception". Outside a catch block it writes nothing.
// Never raises.
void LogCaughtException(std::string_view place) noexcept;

// What a refused media file was to be; its refusal line begins with the kind's one word.
enum TRefusedFile : uint8_t { rf_Picture, rf_Clip, rf_Sound };

// The refusal of a media file, from the code that refuses it to the caller that decides what the show
// gets instead. The caller puts a scope on its stack around the open; code below it on the same
// thread notes why it refused (NoteRefusal), or writes a line of its own (LogRefusalInOwnWords); the
// caller then calls Refuse when it got nothing. Scopes nest; notes go to the innermost one.
class TRefusalScope {
 public:
  TRefusalScope();
  ~TRefusalScope();
  TRefusalScope(const TRefusalScope&) = delete;
  TRefusalScope& operator=(const TRefusalScope&) = delete;

  // Writes the refusal line of the kind (LogRefusal), the reason being the first one noted within the
  // scope, else defaultReason. Nothing when a line about the refusal was written within the scope
  // already, or when the code below answered that there was nothing to refuse (NoteNoRefusal).
  void Refuse(TRefusedFile kind, const std::u16string& fileName, const std::u16string& defaultReason);

 private:
  friend void NoteRefusal(const std::u16string& reason);
  friend void NoteNoRefusal();
  friend void LogRefusal(TRefusedFile kind, const std::u16string& fileName, const std::u16string& reason);
  friend void LogRefusalInOwnWords(const std::u16string& prefix, const std::u16string& fileName,
                                   const std::u16string& reason);
  // The line of the innermost scope, once per line for the run.
  static void WriteLine(const std::u16string& line, const std::u16string& reason);
  enum TState { rs_Open, rs_Noted, rs_Logged, rs_NoRefusal };
  TRefusalScope* FOuter;
  TState FState = rs_Open;
  std::u16string FReason;
};

// Why the file being opened is refused, for the innermost scope on this thread; the first note counts.
// Without a scope nothing happens.
void NoteRefusal(const std::u16string& reason);
// The file was read and the answer is nothing to play (a sound asked for after its end): not a
// refusal, also when an earlier reader noted why it could not read the file.
void NoteNoRefusal();
// The one refusal line of a media file, written now: "<Picture|Clip|Sound> refused: <file>: <reason>",
// once per line for the run (so once per kind, file and reason); it is the innermost scope's line.
void LogRefusal(TRefusedFile kind, const std::u16string& fileName, const std::u16string& reason);
// A refusal in the words of the code that refused (a decoder whose lines all begin with its name):
// prefix, the file's name, ": " and the reason, once per line for the run; it is the innermost scope's
// line.
void LogRefusalInOwnWords(const std::u16string& prefix, const std::u16string& fileName,
                          const std::u16string& reason);

}  // namespace orv
