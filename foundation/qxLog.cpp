/*
 * Builds text lines for a log and delivers them to the console, to memory or to a file. The typed
 * writers format their value and call the virtual Str; BuildLine adds indent and prefixes, and
 * OutProc passes the line to the DefOutProc of the actual class. FStateLock covers the indent and
 * the named timings for short moments, while the recursive CritSect of TExclLog spans whole lines
 * or groups of lines. Teardown runs through Dispose from the most derived class down, because
 * closing a stream still needs that lock.
 */
#include "foundation/qxLog.h"

#include <cstdlib>
#include <exception>

#include "foundation/posix/posixFileAPI.h"
#include "foundation/posix/posixFileNames.h"
#include "foundation/qxDateTimeUtils.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "foundation/veVuvaZedada.h"
#include "foundation/viViroDazar.h"
#include "foundation/wpSystemFolders.h"

namespace orv {

TDateTime StartDateTime{};
uint32_t StartTick = 0;
TLogLineProc LOGOUTPROC = nullptr;
TGetThreadIDProc GETCURRENTTHREADID = nullptr;
TGetTickProc GETLOGTICK = nullptr;

namespace {

constexpr size_t kRuleLength = 64;
constexpr uint32_t kStateFolderMode = 0700;

void InitLog() {
  // StartTick comes from whatever clock GETLOGTICK names at this moment. A clock installed later
  // counts from its own origin, so StartTick must then be set to match, or the "[ms]" prefix and
  // the work time mean nothing.
  StartDateTime = GetLocalTime();
  StartTick = LogTick();
}

TUnitRegistration LogUnit(uo_qxLog, "qxLog", InitLog, nullptr);

// Joins values with ", " between prefix and suffix.
template <class T, class F>
std::u16string JoinValues(const std::u16string& prefix, std::span<const T> values,
                          const std::u16string& suffix, F format) {
  std::u16string s = prefix;
  // An empty span gives just prefix and suffix; 3 and 4 give "3, 4" between them.
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) s += u", ";
    s += format(values[i]);
  }
  return s + suffix;
}

// A file stream on the log file that has taken one trial byte, or nil when the file cannot be opened
// or written.
TRef<TStream> OpenLogFile(const std::u16string& fileName, bool append) {
  if (fileName.empty()) return nullptr;
  try {
    TRef<TFileStream> stream =
        New<TFileStream>(fileName, am_ReadWrite, dm_DenyWrite, append ? om_OpenAlways : om_CreateAlways);
    if (append) stream->SetPosition(stream->GetSize());
    // The trial byte goes to the end of the kept content, or to 0 in a recreated file, so cutting
    // back to position removes that byte alone. A new file is thus empty again, which
    // TStreamLog::DefOutProc relies on to write the byte-order mark.
    const int64_t position = stream->GetPosition();
    stream->WriteByte(0x20);
    stream->SetPosition(position);
    stream->SetSize(position);
    return stream;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

void LogOut(const std::u16string& text) {
  if (LOGOUTPROC) LOGOUTPROC(text);
}

uint32_t LogTick() {
  return GETLOGTICK ? GETLOGTICK() : TimeGetTime();
}

int32_t TickDiff(uint32_t now, uint32_t start) {
  // Unsigned subtraction survives the wrap: start 0xFFFFFFF0 and now 0x10 give 0x20, or 32 ms.
  // Spans of 2^31 ms or more, about 24.8 days, come out negative.
  return static_cast<int32_t>(now - start);
}

std::u16string LogDateTimeText(const TDateTime& dt) {
  return DateTimeToString(dt, std::u16string(), TF_HOURMINUTESECONDMILLISECOND);
}

void WriteConsoleLine(const std::u16string& line) {
  std::string text = StringToPosix(line);
  // One terminating zero is dropped here, so that it does not reach the output as a character.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  WriteStdOutLine(text);
}

std::u16string DefaultLogFileName() {
  return ChangeFileExt(PROGRAMFILE, u".log");
}

std::u16string LogStateFolder() {
  const std::u16string base = GetXdgStateHome();
  if (base.empty()) return std::u16string();
  return SmartConcatPath(base, GetAppID());
}

// ---------------------------------------------------------------------------------------------
// TLog

TLog::TLog() : OutProc(TLogOutProc::Of<&TLog::DefOutProc>(this)) {
  IntHashList_Init(FTimes);
}

void TLog::Dispose() {
  {
    // The inner block releases the mutex before the base class tears down the object.
    std::lock_guard<std::mutex> lock(FStateLock);
    IntHashList_Free(FTimes);
  }
  TRefObject::Dispose();
}

void TLog::DefOutProc(const std::u16string&) {}

// With one open section, thread id 0x1A2B and 1500 ms since the start, "text" becomes "  #1A2B
// [1500] text". Without a thread-id hook the "#" part is left out even when ShowThreadID is set.
std::u16string TLog::BuildLine(const std::u16string& text) {
  std::u16string line = Indent();
  const bool showThreadID = ShowThreadID;
  const bool showTime = ShowTime;
  // Appended piece by piece: GCC 12 reports a false overlap for literal + temporary string.
  if (showThreadID && GETCURRENTTHREADID) {
    line += u'#';
    line += IntToHex(GETCURRENTTHREADID(), 4);
    line += u' ';
  }
  if (showTime) {
    line += u'[';
    line += IntToStr(TickDiff(LogTick(), StartTick));
    line += u"] ";
  }
  line += text;
  return line;
}

// The typed writers, timings, sections and banners all end in this virtual call, so overriding Str
// is enough to lock or drop their output.
void TLog::Str(const std::u16string& text) {
  const std::u16string line = BuildLine(text);
  if (OutProc) OutProc(line);
}

void TLog::Ln() {
  Str(std::u16string());
}

void TLog::Int(const std::u16string& prefix, int64_t value, const std::u16string& suffix) {
  Str(prefix + Int64ToStr(value) + suffix);
}

void TLog::Num(const std::u16string& prefix, double value, const std::u16string& suffix) {
  Str(prefix + FloatToStr(value, 16) + suffix);
}

void TLog::Nums(const std::u16string& prefix, std::span<const double> values, const std::u16string& suffix) {
  Str(JoinValues(prefix, values, suffix, [](double v) { return FloatToStr(v, 16); }));
}

void TLog::Bool(const std::u16string& prefix, bool value, const std::u16string& suffix) {
  Str(prefix + (value ? u"True" : u"False") + suffix);
}

void TLog::Hex(const std::u16string& prefix, int64_t value, int32_t digits, const std::u16string& suffix) {
  Str(prefix + IntToHex(value, digits) + suffix);
}

void TLog::Ints(const std::u16string& prefix, std::span<const int64_t> values, const std::u16string& suffix) {
  Str(JoinValues(prefix, values, suffix, [](int64_t v) { return Int64ToStr(v); }));
}

void TLog::Size(const std::u16string& prefix, const TSize& size, const std::u16string& suffix) {
  const int64_t values[] = {size.cx, size.cy};
  Ints(prefix, values, suffix);
}

void TLog::Rect(const std::u16string& prefix, const TRect& rect, const std::u16string& suffix) {
  const int64_t values[] = {rect.Left, rect.Top, rect.Right, rect.Bottom};
  Ints(prefix, values, suffix);
}

void TLog::TimeStart(uint32_t& tick) {
  tick = LogTick();
}

void TLog::TimeStart(uint32_t& tick, const std::u16string& text) {
  // The tick is taken before the line is written, so the cost of writing it counts in the measured
  // time.
  tick = LogTick();
  Str(text);
}

void TLog::TimeEnd(const std::u16string& prefix, uint32_t tick, const std::u16string& suffix) {
  Int(prefix, TickDiff(LogTick(), tick), suffix);
}

void TLog::SectionStart(const std::u16string& text) {
  if (!text.empty()) Str(text);
  // Taken only after Str, because Str reads the indent under this same mutex, which is not
  // recursive; holding it across the call would deadlock.
  std::lock_guard<std::mutex> lock(FStateLock);
  FIndent += u"  ";
}

void TLog::SectionEnd(const std::u16string& text) {
  {
    std::lock_guard<std::mutex> lock(FStateLock);
    // On an empty indent this erases nothing, so a surplus SectionEnd does no harm. The lock ends
    // with the block, before Str needs it.
    FIndent.erase(0, 2);
  }
  if (!text.empty()) Str(text);
}

void TLog::RegTime(const std::string& name) {
  // Read before the lock, so that waiting for another thread does not shift the recorded time. The
  // cast to int32_t keeps all 32 bits, and LogTime casts them back.
  const uint32_t now = LogTick();
  std::lock_guard<std::mutex> lock(FStateLock);
  IntHashList_SetValue(FTimes, name, static_cast<int32_t>(now));
}

void TLog::LogTime(const std::string& name, const std::u16string& prefix, const std::u16string& suffix) {
  if (prefix.empty() && suffix.empty()) {
    // The suffix passed on is not empty, so the call recurses just once. The name "load" after 15
    // ms gives "load: 15 ms.".
    LogTime(name, UTF8ToWideString(name) + u": ", u" ms.");
    return;
  }
  const uint32_t now = LogTick();
  uint32_t registered;
  {
    std::lock_guard<std::mutex> lock(FStateLock);
    // The current tick serves as the default, which makes the difference 0 for an unknown name.
    registered = static_cast<uint32_t>(IntHashList_GetValue(FTimes, name, static_cast<int32_t>(now)));
  }
  Int(prefix, TickDiff(now, registered), suffix);
}

std::u16string TLog::Indent() const {
  std::lock_guard<std::mutex> lock(FStateLock);
  return FIndent;
}

void TLog::WriteBanner(char16_t ruleChar, std::initializer_list<std::u16string> lines) {
  // The banner stays together on a log that serialises lines, and its lines carry no prefix; the
  // flags come back even when a write raises.
  struct TBannerScope {
    TLog* Log;
    bool ShowThreadID;
    bool ShowTime;
    explicit TBannerScope(TLog* log) : Log(log) {
      // Locked before the flags are swapped and unlocked after they are restored; otherwise a
      // second banner on a serialising log could save the temporary false values and leave the
      // prefixes off. The lock must be recursive, since Str takes it again for each line.
      Log->Lock();
      ShowThreadID = Log->ShowThreadID.exchange(false);
      ShowTime = Log->ShowTime.exchange(false);
    }
    ~TBannerScope() {
      Log->ShowThreadID = ShowThreadID;
      Log->ShowTime = ShowTime;
      Log->Unlock();
    }
    TBannerScope(const TBannerScope&) = delete;
    TBannerScope& operator=(const TBannerScope&) = delete;
  } scope(this);
  const std::u16string rule(kRuleLength, ruleChar);
  Str(std::u16string());
  Str(rule);
  for (const auto& line : lines) Str(line);
  Str(rule);
}

void TLog::StdProlog() {
  WriteBanner(u'=', {u"Program : " + PROGRAMFILE, u"started : " + LogDateTimeText(StartDateTime)});
}

void TLog::StdEpilog() {
  const std::u16string workTime = IntToStr(TickDiff(LogTick(), StartTick));
  WriteBanner(u'-', {u"Program stoped : " + LogDateTimeText(GetLocalTime()) + u" (work time : " + workTime +
                     u" ms)"});
}

// ---------------------------------------------------------------------------------------------
// TDumpLog, TExclLog, TConsoleLog

void TDumpLog::DefOutProc(const std::u16string&) {}

void TDumpLog::Str(const std::u16string&) {}

TExclLog::TExclLog() : CritSect(New<TCriticalSection>()) {}

void TExclLog::Dispose() {
  // From here on Lock and Unlock do nothing. A descendant must finish its locked work before
  // calling this, as TStreamLog::Dispose does with Close.
  CritSect.Reset();
  TLog::Dispose();
}

void TExclLog::Lock() {
  if (CritSect) CritSect->Enter();
}

void TExclLog::Unlock() {
  if (CritSect) CritSect->Leave();
}

void TExclLog::Str(const std::u16string& text) {
  // The scope object unlocks even when writing raises. It covers building as well as output, so
  // lines appear in the order of their time prefixes.
  struct TLineLock {
    TExclLog* Log;
    explicit TLineLock(TExclLog* log) : Log(log) { Log->Lock(); }
    ~TLineLock() { Log->Unlock(); }
    TLineLock(const TLineLock&) = delete;
    TLineLock& operator=(const TLineLock&) = delete;
  } lock(this);
  TLog::Str(text);
}

void TConsoleLog::DefOutProc(const std::u16string& line) {
  WriteConsoleLine(line);
}

// ---------------------------------------------------------------------------------------------
// TStreamLog, TMemLog, TFileLog

void TStreamLog::Dispose() {
  // Close is virtual, so a TMemLog saves its lines here.
  Close();
  TExclLog::Dispose();
}

void TStreamLog::DefOutProc(const std::u16string& line) {
  if (!Stream) return;
  std::string bytes;
  // Checked for every line, so a stream that is emptied or replaced later gets its mark too.
  if (Stream->GetSize() == 0) bytes = UTF8Prefix;
  bytes += WideStringToUTF8(line);
  bytes += "\r\n";
  // One write per line, so a line reaches the file whole.
  Stream->WriteBuffer(ByteSpan(bytes));
}

void TStreamLog::SetStream(TStream* stream, bool owns) {
  // The new reference is held before the old one is let go, so passing the current stream again
  // cannot destroy it. In that case Close is skipped, and a TMemLog does not save.
  TRef<TStream> held = TRef<TStream>::Hold(stream, owns);
  Lock();
  if (stream != Stream.Get()) Close();
  Stream = std::move(held);
  Unlock();
}

void TStreamLog::Close() {
  Lock();
  TRef<TStream> stream = std::move(Stream);
  Unlock();
  // Released outside the lock: a stream's teardown may take time or raise.
  stream.Reset();
}

TMemLog::TMemLog(bool saveOnClose, const std::u16string& fileName) {
  if (saveOnClose) FileName = fileName.empty() ? DefaultLogFileName() : fileName;
  // SetStream calls Close while Stream is still nil, so nothing is saved and FileName survives for
  // the real close.
  SetStream(New<TMemoryStream>().Detach(), true);
}

void TMemLog::Close() {
  Lock();
  if (!FileName.empty() && Stream && Stream->GetSize() > 0) {
    try {
      // Clearing the name after a successful save keeps a later Close from overwriting that file
      // with the content of another stream.
      if (SaveStreamToFile(Stream.Get(), FileName)) FileName.clear();
    } catch (const std::exception&) {
    }
  }
  Unlock();
  TStreamLog::Close();
}

TFileLog::TFileLog(const std::u16string& fileName, bool append) {
  std::u16string name = fileName.empty() ? DefaultLogFileName() : fileName;
  TRef<TStream> stream = OpenLogFile(name, append);
  // Only the default name has a fallback; a file named by the caller that fails goes straight to
  // memory.
  if (!stream && fileName.empty()) {
    // The program's folder may be read-only (an installed program): the user's state folder then.
    const std::u16string folder = LogStateFolder();
    std::u16string baseName = ExtractFileName(name);
    // Without a program file name to derive from, the app id names the log.
    if (baseName.empty()) baseName = GetAppID() + u".log";
    if (!folder.empty() && ForceCreateFolderMode(folder, kStateFolderMode)) {
      name = SmartConcatPath(folder, baseName);
      stream = OpenLogFile(name, append);
    }
  }
  if (stream)
    FFileName = name;
  else
    stream = New<TMemoryStream>();
  // Memory used in place of a file is not saved on closing, unlike that of a TMemLog, since
  // TStreamLog::Close just releases it.
  SetStream(stream.Detach(), true);
}

}  // namespace orv
