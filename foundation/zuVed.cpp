#include "foundation/zuVed.h"

#include <exception>
#include <mutex>
#include <typeinfo>

#include "foundation/RepeatLimiter.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/wpExceptions.h"

namespace orv {

namespace {

TLog* GlobalLog = nullptr;

std::mutex BannerLock;
bool EndBannerOwed = false;  // under BannerLock

void LogOutToGlobalLog(const std::u16string& text) {
  if (GlobalLog) GlobalLog->Str(text);
}

void InitGlobalLog() {
  ResetLog();
  LOGOUTPROC = LogOutToGlobalLog;
}

void FinalizeGlobalLog() {
  {
    // Whoever comes for the end banner from now on finds the log gone and writes nothing.
    const std::lock_guard<std::mutex> guard(BannerLock);
    EndBannerOwed = false;
  }
  LOGOUTPROC = nullptr;
  FreeAndNil(GlobalLog);
}

TUnitRegistration GlobalLogUnit(uo_zuVed, "zuVed", InitGlobalLog, FinalizeGlobalLog);

// The keys LogOnce has seen, made on first use. No count matters past a key's first line, so a full
// record starts afresh.
struct TOnceRecord {
  std::mutex Lock;
  TRepeatLimiter<std::u16string> Keys{LogOnceKeyLimit, TRepeatLimiter<std::u16string>::kNeverKept};
};

TOnceRecord& OnceRecord() {
  static TOnceRecord record;
  return record;
}

thread_local TRefusalScope* CurrentRefusalScope = nullptr;

std::u16string Latin1(std::string_view text) {
  return std::u16string(text.begin(), text.end());
}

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

void WriteStartBanner() {
  const std::lock_guard<std::mutex> guard(BannerLock);
  if (!GlobalLog) return;
  EndBannerOwed = true;
  GlobalLog->StdProlog();
}

void WriteEndBanner() {
  const std::lock_guard<std::mutex> guard(BannerLock);
  if (!EndBannerOwed || !GlobalLog) return;
  EndBannerOwed = false;
  GlobalLog->StdEpilog();
}

void StdDebugOut(const std::u16string& text) {
  WriteConsoleLine(text);
}

void StdDebugOut(const std::u16string& text, int32_t value) {
  StdDebugOut(text + IntToStr(value));
}

bool LogOnce(const std::u16string& key, const std::u16string& line) {
  // A log that drops everything keeps nothing: the first line after a real log is installed is
  // still written.
  if (!GlobalLog || dynamic_cast<TDumpLog*>(GlobalLog)) return false;
  {
    TOnceRecord& record = OnceRecord();
    const std::lock_guard<std::mutex> guard(record.Lock);
    const auto* counted = record.Keys.Count(key);
    if (counted && counted->Count > 1) return false;
  }
  LogOut(line);
  return true;
}

void LogCaughtException(std::string_view place) noexcept {
  try {
    const std::exception_ptr caught = std::current_exception();
    if (!caught) return;
    std::u16string what;
    try {
      std::rethrow_exception(caught);
    } catch (const Exception& e) {
      what = Latin1(e.ClassName()) + u": " + Latin1(e.Message());
    } catch (const std::exception& e) {
      what = Latin1(ShortClassName(typeid(e))) + u": " + UTF8ToWideString(e.what());
    } catch (...) {
      // Nothing can be read of it but that it was raised.
      what = u"unknown exception";
    }
    const std::u16string where = Latin1(place);
    LogOnce(u"exception\n" + where, where + u": " + what);
  } catch (...) {
    // The line is a diagnosis: when even it cannot be made (no memory), the caller still goes on.
  }
}

// ---------------------------------------------------------------------------------------------
// Refusals of media files

TRefusalScope::TRefusalScope() : FOuter(CurrentRefusalScope) {
  CurrentRefusalScope = this;
}

TRefusalScope::~TRefusalScope() {
  CurrentRefusalScope = FOuter;
}

void TRefusalScope::Refuse(TRefusedFile kind, const std::u16string& fileName,
                           const std::u16string& defaultReason) {
  if (FState == rs_Logged || FState == rs_NoRefusal) return;
  const std::u16string reason = FState == rs_Noted && !FReason.empty() ? FReason : defaultReason;
  // The line is this scope's, also when the code below noted nothing.
  TRefusalScope* saved = CurrentRefusalScope;
  CurrentRefusalScope = this;
  LogRefusal(kind, fileName, reason);
  CurrentRefusalScope = saved;
}

void NoteRefusal(const std::u16string& reason) {
  TRefusalScope* scope = CurrentRefusalScope;
  if (!scope || scope->FState != TRefusalScope::rs_Open) return;
  scope->FState = TRefusalScope::rs_Noted;
  scope->FReason = reason;
}

void NoteNoRefusal() {
  TRefusalScope* scope = CurrentRefusalScope;
  // A reader that read the file answers for it, whatever a reader before it could not do.
  if (!scope || (scope->FState != TRefusalScope::rs_Open && scope->FState != TRefusalScope::rs_Noted)) return;
  scope->FState = TRefusalScope::rs_NoRefusal;
}

void TRefusalScope::WriteLine(const std::u16string& line, const std::u16string& reason) {
  if (TRefusalScope* scope = CurrentRefusalScope) {
    scope->FState = rs_Logged;
    scope->FReason = reason;
  }
  LogOnce(u"refusal\n" + line, line);
}

void LogRefusal(TRefusedFile kind, const std::u16string& fileName, const std::u16string& reason) {
  static constexpr const char16_t* kWords[] = {u"Picture", u"Clip", u"Sound"};
  TRefusalScope::WriteLine(std::u16string(kWords[kind]) + u" refused: " + fileName + u": " + reason, reason);
}

void LogRefusalInOwnWords(const std::u16string& prefix, const std::u16string& fileName,
                          const std::u16string& reason) {
  TRefusalScope::WriteLine(prefix + fileName + u": " + reason, reason);
}

}  // namespace orv
