#include "foundation/zuVed.h"

#include "foundation/qxUnits.h"

namespace orv {

namespace {

TLog* GlobalLog = nullptr;

void LogOutToGlobalLog(const std::u16string& text) {
  if (GlobalLog) GlobalLog->Str(text);
}

void InitGlobalLog() {
  ResetLog();
  LOGOUTPROC = LogOutToGlobalLog;
}

void FinalizeGlobalLog() {
  LOGOUTPROC = nullptr;
  FreeAndNil(GlobalLog);
}

TUnitRegistration GlobalLogUnit(uo_zuVed, "zuVed", InitGlobalLog, FinalizeGlobalLog);

}  // namespace

void TStdLog::DefOutProc(const std::u16string& line) {
  WriteConsoleLine(line);
}

TLog* Log() {
  return GlobalLog;
}

void SetLog(TLog* log) {
  if (!log) {
    ResetLog();
    return;
  }
  if (log == GlobalLog) return;
  TLog* previous = GlobalLog;
  GlobalLog = log;
  Free(previous);
}

void ResetLog() {
  SetLog(New<TDumpLog>().Detach());
}

void StdDebugOut(const std::u16string& text) {
  WriteConsoleLine(text);
}

void StdDebugOut(const std::u16string& text, int32_t value) {
  StdDebugOut(text + IntToStr(value));
}

}  // namespace orv
