#pragma once
// The global log: Log() is the log every subsystem writes to, SetLog installs another one, TStdLog
// writes to standard output, and StdDebugOut prints to standard output past the log.
//
// Until the program installs its log, the global log is a TDumpLog, which drops everything. The
// program installs its log once at start-up, before other threads write to it: SetLog frees the log
// it replaces, so a thread still holding the old one would be left with a freed object.

#include <cstdint>
#include <string>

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

}  // namespace orv
