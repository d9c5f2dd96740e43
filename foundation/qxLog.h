#pragma once
// The log family. TLog builds each line (section indent, optional thread and time prefixes, typed
// value writers, timings, start and end banners) and hands the finished line to its output routine;
// the descendants drop every line (TDumpLog), write to standard output (TConsoleLog), or write UTF-8
// lines ended by CR LF to a stream in memory (TMemLog) or in a file (TFileLog). The global log slot
// and TStdLog are in zuVed.
//
// A line is: two blanks per open section; with ShowThreadID and a thread-id hook, "#" and the id in at
// least four upper-case hexadecimal digits and a blank; with ShowTime, "[" and the milliseconds since
// the unit started and "] "; then the text. The start and end banners carry neither prefix.
//
// Threads. Indent and the named timings are guarded by a small lock of their own, so any log may be
// used from several threads. TExclLog and its descendants also hold a recursive lock while a line is
// built and written, so lines never mix; Lock and Unlock keep a group of lines together. Standard
// output is written one whole line at a time (WriteStdOutLine).
//
// Log files. The default file is the program file with the extension ".log", recreated at each start;
// when its folder cannot be written, the log goes to the same name in $XDG_STATE_HOME/<app id>/
// (default ~/.local/state/<app id>/). A file that cannot be opened or written at all is replaced by
// memory without a message. A new or empty file begins with the UTF-8 byte-order mark.

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "foundation/SysObj.h"
#include "foundation/qxHashUtils.h"
#include "foundation/qxStream.h"
#include "foundation/vuViziriv2.h"
#include "foundation/ziZevod.h"

namespace orv {

using TLogOutProc = TMethod<void(const std::u16string& line)>;
using TLogLineProc = void (*)(const std::u16string& text);
using TGetThreadIDProc = uint32_t (*)();
using TGetTickProc = uint32_t (*)();

// Local date and time and tick when the unit started; every "milliseconds since start" counts from
// StartTick.
extern TDateTime StartDateTime;
extern uint32_t StartTick;
// Hands a text to the global log; nil until zuVed starts.
extern TLogLineProc LOGOUTPROC;
// The calling thread's id for the "#" prefix; nil unless a platform unit sets it.
extern TGetThreadIDProc GETCURRENTTHREADID;
// The clock of the log; nil means TimeGetTime. Tests set a fixed clock here.
extern TGetTickProc GETLOGTICK;

// LOGOUTPROC of text when it is set; otherwise nothing.
void LogOut(const std::u16string& text);
// The log's clock.
uint32_t LogTick();
// Milliseconds from start to now on the 32-bit tick, across its wrap.
int32_t TickDiff(uint32_t now, uint32_t start);
// "DD.MM.YYYY hh:mm:ss.zzz".
std::u16string LogDateTimeText(const TDateTime& dt);
// One line to standard output as UTF-8 (a character above U+FFFF as one 4-byte sequence, a byte of a
// file name that was not UTF-8 as that byte).
void WriteConsoleLine(const std::u16string& line);

// The program file with the extension ".log".
std::u16string DefaultLogFileName();
// $XDG_STATE_HOME/<app id> (default ~/.local/state/<app id>), without a trailing "/"; empty when the
// user has no home.
std::u16string LogStateFolder();

class TLog : public TRefObject {
 public:
  TLog();
  void Dispose() override;

  // Receives every finished line through OutProc (bound here at creation); TLog drops it.
  virtual void DefOutProc(const std::u16string& line);
  // Builds one line of text and hands it to OutProc.
  virtual void Str(const std::u16string& text);
  // Keep several lines together on a log that serialises lines; nothing on the others.
  virtual void Lock() {}
  virtual void Unlock() {}

  void Ln();
  void Int(const std::u16string& prefix, int64_t value, const std::u16string& suffix);
  // 16 decimals at most, trailing zeros removed.
  void Num(const std::u16string& prefix, double value, const std::u16string& suffix);
  void Nums(const std::u16string& prefix, std::span<const double> values, const std::u16string& suffix);
  void Bool(const std::u16string& prefix, bool value, const std::u16string& suffix);
  void Hex(const std::u16string& prefix, int64_t value, int32_t digits, const std::u16string& suffix);
  void Ints(const std::u16string& prefix, std::span<const int64_t> values, const std::u16string& suffix);
  void Size(const std::u16string& prefix, const TSize& size, const std::u16string& suffix);
  void Rect(const std::u16string& prefix, const TRect& rect, const std::u16string& suffix);

  void TimeStart(uint32_t& tick);
  void TimeStart(uint32_t& tick, const std::u16string& text);
  // Prefix, the milliseconds since tick, suffix.
  void TimeEnd(const std::u16string& prefix, uint32_t tick, const std::u16string& suffix);
  // The text (when not empty) at the outer level, then one level deeper.
  void SectionStart(const std::u16string& text);
  // One level back (none when at the top), then the text (when not empty).
  void SectionEnd(const std::u16string& text);
  // Records the current tick under name.
  void RegTime(const std::string& name);
  // Prefix, the milliseconds since RegTime of name (0 for a name never registered), suffix; with both
  // empty, "<name>: <ms> ms.".
  void LogTime(const std::string& name, const std::u16string& prefix, const std::u16string& suffix);
  // Banners: an empty line, a rule of 64 "=", "Program : <program file>", "started : <start>", the
  // rule; and an empty line, a rule of 64 "-", "Program stoped : <now> (work time : <ms> ms)", the rule.
  void StdProlog();
  void StdEpilog();

  // Two blanks per open section.
  std::u16string Indent() const;

  TLogOutProc OutProc;
  std::atomic<bool> ShowThreadID{false};
  std::atomic<bool> ShowTime{false};

 protected:
  // The line for text as Str hands it on, at the log's clock now.
  std::u16string BuildLine(const std::u16string& text);

 private:
  void WriteBanner(char16_t ruleChar, std::initializer_list<std::u16string> lines);

  mutable std::mutex FStateLock;  // guards FIndent and FTimes
  std::u16string FIndent;
  TIntHashList FTimes;
};

// Drops every line before it is built; its sections still nest.
class TDumpLog : public TLog {
 public:
  void DefOutProc(const std::u16string& line) override;
  void Str(const std::u16string& text) override;
};

// Builds and writes each line inside a recursive lock.
class TExclLog : public TLog {
 public:
  TExclLog();
  void Dispose() override;
  void Str(const std::u16string& text) override;
  void Lock() override;
  void Unlock() override;

  TRef<TCriticalSection> CritSect;
};

// Standard output, one whole line at a time.
class TConsoleLog : public TExclLog {
 public:
  void DefOutProc(const std::u16string& line) override;
};

// UTF-8 lines ended by CR LF, at the stream's position; a byte-order mark first when the stream is
// empty. A short write raises the stream's error to the code that logged.
class TStreamLog : public TExclLog {
 public:
  void Dispose() override;
  void DefOutProc(const std::u16string& line) override;
  // Closes the current stream first when stream is another one. An owned stream's reference is taken
  // over; a borrowed one gets a reference of the log's own.
  void SetStream(TStream* stream, bool owns);
  // Gives up the log's reference to the stream; no stream afterwards.
  virtual void Close();

  // Change through SetStream.
  TRef<TStream> Stream;
};

// Lines in memory, saved to FileName when the log closes (when there is something to save).
class TMemLog : public TStreamLog {
 public:
  // With saveOnClose, FileName becomes fileName or, when that is empty, DefaultLogFileName.
  TMemLog(bool saveOnClose, const std::u16string& fileName);
  // Saves, then frees the memory. A failed save is swallowed and FileName stays.
  void Close() override;

  std::u16string FileName;  // empty: nothing to save
};

// Lines in a file. An empty fileName means the default log file (with its fallback folder); append
// keeps what the file holds. A file that cannot be opened or written gives a log in memory.
class TFileLog : public TStreamLog {
 public:
  TFileLog(const std::u16string& fileName, bool append);

  // The file written to; empty when the log went to memory.
  const std::u16string& FileName() const { return FFileName; }

 private:
  std::u16string FFileName;
};

}  // namespace orv
