#include "foundation/SysObj.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <uuid/uuid.h>

#include "foundation/RepeatLimiter.h"
#include "foundation/SysObjBlocks.h"
#include "foundation/qxUnits.h"
#include "foundation/wpExceptions.h"

namespace orv {

bool DISABLESHOWLEAKS = false;
TStdOutHook StdOutHook = nullptr;
TAssertErrorProc AssertErrorProc = nullptr;

struct TRefObjectAccess {
  static TRefObject* Next(const TRefObject* obj) { return obj->FNext; }
};

namespace {

TClassListRoot ClassList;

// Ready before any constructor runs (objects are made during static initialisation too): the
// system's static mutex initialiser is a plain lock, as Init would make it, and needs no call.
constinit TSysLock gListLock{PTHREAD_MUTEX_INITIALIZER, true};

TSysLock& ListLock() {
  return gListLock;
}

std::mutex& StdOutMutex() {
  static std::mutex m;
  return m;
}

void Report(const std::string& message) {
  ORV_ASSERT_FAIL(message);
}

// The reports of the object root's every-object paths, out of line so that those paths keep a small
// frame.
[[gnu::cold, gnu::noinline]] void ReportFor(const TRefObject* obj, const char* before, const char* after) {
  Report(before + obj->ClassName() + after);
}

[[gnu::cold, gnu::noinline]] void ReportText(const char* message) {
  Report(message);
}

// Every tree item, and every string the trees do not share, is an allocation of its own, and a large
// tree releases millions of them at once. glibc keeps small freed chunks in its fast bins unmerged and
// merges them all again whenever a larger request comes, so releasing such a tree cost more than
// building it and left the heap too scattered for the next load. Without fast bins each freed chunk
// is merged with its free neighbours when it is freed (the per-thread cache still takes the chunks
// freed and taken again at once). The sanitizers' allocators ignore the setting.
//
// A text of a large show is read into one buffer of tens of megabytes. glibc maps requests above its
// mapping threshold on their own and unmaps them when freed, and gives back the top of its heap as
// soon as 128 kB of it are free, so every load of such a show had the system clear its pages anew.
// Requests up to 64 MB now come from the heap, which keeps up to 64 MB free at its top (the most its own
// sliding threshold would keep).
void TuneAllocator() {
#if defined(__GLIBC__)
  mallopt(M_MXFAST, 0);
  mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

// The counts of failed checks by place and message. Only places past their shown lines hold a
// count that matters, so when the table is full the others are forgotten to make room (their next
// failures print their lines again); a new place that finds every kept place repeating prints each
// of its lines, as a check did before counts were kept.
constexpr size_t kAssertionPlacesKept = 1024;

struct TAssertionPlace {
  std::string Message;
  std::string FileName;
  int LineNumber = 0;
  uint64_t Order = 0;  // when the place first failed, so that end lines come in that order
  uint64_t Told = 0;   // failures beyond the lines shown that a line has told
};

using TAssertionCounts = TRepeatLimiter<std::string, TAssertionPlace>;

struct TAssertionRepeats {
  std::mutex Lock;
  TAssertionCounts Places{kAssertionPlacesKept, kAssertionLinesShown};
  uint64_t NextOrder = 0;
  bool Ended = false;
};

TAssertionRepeats& AssertionRepeats() {
  static TAssertionRepeats repeats;
  return repeats;
}

// Set under the table's lock by the unit end, after which no line would tell a count: every failure
// prints its line, and the table (a static that the process's exit destroys) is not touched again.
std::atomic<bool> AssertionRepeatsEnded{false};

bool IsPowerOfTen(uint64_t n) {
  if (n == 0) return false;
  while (n % 10 == 0) n /= 10;
  return n == 1;
}

// Failures counts those since the place was last forgotten.
std::string RepeatLine(const TAssertionPlace& place, uint64_t failures) {
  const uint64_t repeats = failures - kAssertionLinesShown;
  return "Assertion repeated " + std::to_string(repeats) + (repeats == 1 ? " more time: " : " more times: ") +
         place.Message + " at " + place.FileName + " line:" + std::to_string(place.LineNumber);
}

// Prints Line, the line of one failure at its place, or the repeat line, or nothing, by the count of
// that place. The lines are written while the table is locked, so that a repeat line never comes
// before a line it counts on.
void PrintCounted(std::string_view message, const char* fileName, int lineNumber, const std::string& line) {
  if (AssertionRepeatsEnded.load(std::memory_order_acquire)) return WriteStdOutLine(line);
  const std::string file = fileName ? fileName : "";
  std::string key = file + ':' + std::to_string(lineNumber) + '\n';
  key.append(message);
  TAssertionRepeats& repeats = AssertionRepeats();
  const std::lock_guard<std::mutex> lock(repeats.Lock);
  if (repeats.Ended) return WriteStdOutLine(line);
  TAssertionCounts::TEntry* const counted = repeats.Places.Count(key);
  if (!counted) return WriteStdOutLine(line);
  TAssertionPlace& place = counted->Note;
  if (counted->Count == 1) {
    place.Message = message;
    place.FileName = file;
    place.LineNumber = lineNumber;
    place.Order = repeats.NextOrder++;
  }
  if (counted->Count <= kAssertionLinesShown) return WriteStdOutLine(line);
  if (!IsPowerOfTen(counted->Count)) return;
  place.Told = counted->Count - kAssertionLinesShown;
  WriteStdOutLine(RepeatLine(place, counted->Count));
}

// Prints the repeat lines not yet told, in the order the places first failed, and empties the table;
// at the end, every later failure prints its line.
void TellUntoldRepeats(bool end) {
  TAssertionRepeats& repeats = AssertionRepeats();
  const std::lock_guard<std::mutex> lock(repeats.Lock);
  std::vector<const TAssertionCounts::TEntry*> untold;
  repeats.Places.ForEach([&untold](const std::string&, const TAssertionCounts::TEntry& counted) {
    if (counted.Count > kAssertionLinesShown && counted.Count - kAssertionLinesShown > counted.Note.Told)
      untold.push_back(&counted);
  });
  std::sort(untold.begin(), untold.end(),
            [](const TAssertionCounts::TEntry* a, const TAssertionCounts::TEntry* b) {
              return a->Note.Order < b->Note.Order;
            });
  for (const TAssertionCounts::TEntry* counted : untold)
    WriteStdOutLine(RepeatLine(counted->Note, counted->Count));
  repeats.Places.Clear();
  if (end) {
    repeats.Ended = true;
    AssertionRepeatsEnded.store(true, std::memory_order_release);
  }
}

void InitSysObj() {
  AssertErrorProc = SysAssertProc;
  TuneAllocator();
  ListLock();
}

void FinalizeSysObj() {
  TellUntoldRepeats(true);
  if (!DISABLESHOWLEAKS) ShowLeaks();
}

TUnitRegistration SysObjUnit(uo_SysObj, "SysObj", InitSysObj, FinalizeSysObj);

}  // namespace

int32_t CoCreateGuid(TGUID& guid) {
  uuid_t bytes;
  uuid_generate_random(bytes);
  // The UUID's text order is big-endian; the record keeps its integers in machine order.
  guid.D1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
  guid.D2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  guid.D3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  std::memcpy(guid.D4, bytes + 8, 8);
  return 0;
}

TClassListRoot& LiveObjects() {
  return ClassList;
}

// ---------------------------------------------------------------------------------------------
// TRefObject

void* TRefObject::operator new(std::size_t size) {
  void* memory = AllocObjectMemory(size);
  if (!memory) throw std::bad_alloc();
  return memory;
}

void TRefObject::operator delete(void* p) {
  FreeObjectMemory(p);
}

TRefObject::TRefObject() {
  InsertLast(ClassList);
  // No other thread knows the object yet.
  FRefCount.store(1, std::memory_order_relaxed);
  FFlags |= of_Created;
}

TRefObject::~TRefObject() {
  RemoveFrom(ClassList);
}

void TRefObject::Dispose() {
  FFlags |= of_Disposed;
}

void* TRefObject::GetInterface(const TGUID& iid) {
  if (iid == IID_IUnknown) return static_cast<IUnknown*>(this);
  return nullptr;
}

int32_t TRefObject::QueryInterface(const TGUID& iid, void** obj) {
  void* intf = GetInterface(iid);
  if (!intf) {
    if (obj) *obj = nullptr;
    return E_NOINTERFACE;
  }
  _AddRef();
  if (obj) *obj = intf;
  return S_OK;
}

int32_t TRefObject::_AddRef() {
  return FRefCount.fetch_add(1) + 1;
}

int32_t TRefObject::_Release() {
  const int32_t n = FRefCount.fetch_sub(1) - 1;
  if (n == 0) {
    FRefCount.store(1);
    Destroy();
  }
  return n;
}

void TRefObject::AfterConstruction() {
  if (FRefCount.load() > 0)
    FFlags |= of_Constracted;
  else
    Report("No Inherited Create call at " + ClassName());
}

void TRefObject::Destroy() {
  BeforeDestruction();
  // The last reference: no other thread can take a new one from it, so the count goes to zero
  // without a locked instruction (a tree releases millions of objects in a row).
  int32_t n = 0;
  if (FRefCount.load(std::memory_order_acquire) == 1)
    FRefCount.store(0, std::memory_order_relaxed);
  else
    n = FRefCount.fetch_sub(1) - 1;
  if (n > 0) return;
  if (n < 0 && (FFlags & of_Constracted)) ReportFor(this, "Dupliacte free or _release at ", "");
  const TObjectReleaseBatch batch;
  try {
    Dispose();
  } catch (...) {
    // Not an undo: the report names the class whose teardown raised; the exception then goes on.
    ReportFor(this, "Unhandled Exception at \"", "\" Disposing");
    throw;
  }
  if ((FFlags & (of_Created | of_Disposed)) != (of_Created | of_Disposed)) {
    if (!(FFlags & of_Created)) ReportFor(this, "Error: inherited ", ".Create not called!");
    if (!(FFlags & of_Disposed)) ReportFor(this, "Error: inherited ", ".Dispose not called!");
  }
  FreeInstance();
}

void TRefObject::FreeInstance() {
  if (FRefCount.load() != 0) return;
  delete this;
}

std::string TRefObject::ClassName() const {
  return ShortClassName(typeid(*this));
}

int32_t TRefObject::InstanceSize() const {
  return static_cast<int32_t>(ObjectMemorySize(dynamic_cast<const void*>(this)));
}

void TRefObject::InsertLast(TClassListRoot& root) {
  TSysLockGuard guard(ListLock());
  if (root.Last) {
    root.Last->FNext = this;
    FPrev = root.Last;
  } else {
    if (root.First) ReportText("Unknown ClassLeaks Engine Error");
    root.First = this;
    FPrev = nullptr;
  }
  root.Last = this;
  FNext = nullptr;
}

void TRefObject::RemoveFrom(TClassListRoot& root) {
  TSysLockGuard guard(ListLock());
  if (root.First == this) {
    root.First = FNext;
  } else if (!FPrev) {
    ReportFor(this, "Possible duplicate ", ".Free ");
  } else {
    FPrev->FNext = FNext;
  }
  if (root.Last == this) {
    root.Last = FPrev;
  } else if (!FNext) {
    ReportFor(this, "Possible duplicate ", ".Free ");
  } else {
    FNext->FPrev = FPrev;
  }
  FPrev = nullptr;
  FNext = nullptr;
  if ((root.First == nullptr) != (root.Last == nullptr)) ReportText("");
}

TObjectListHold::TObjectListHold() {
  ListLock().Lock();
}

TObjectListHold::~TObjectListHold() {
  Release();
}

void TObjectListHold::Release() {
  if (!FHeld) return;
  FHeld = false;
  ListLock().Unlock();
}

// ---------------------------------------------------------------------------------------------
// Address space

bool AddressSpaceLeft(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  munmap(p, bytes);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Leak report

void ShowLeaks() {
  struct TLeakEntry {
    std::string Name;
    int32_t Count;
    int32_t Size;
  };
  constexpr int kMaxEntries = 32;
  TLeakEntry entries[kMaxEntries];
  int used = 0;
  bool overflow = false;
  // A worker thread may still be releasing its last object while the program ends; the list lock
  // keeps that object from leaving the list (and its memory from going) while it is counted.
  TSysLockGuard guard(ListLock());
  for (TRefObject* obj = ClassList.First; obj; obj = TRefObjectAccess::Next(obj)) {
    const std::string name = obj->ClassName();
    int i = 0;
    while (i < used && entries[i].Name != name) ++i;
    if (i < used) {
      ++entries[i].Count;
    } else if (used < kMaxEntries) {
      entries[used++] = {name, 1, obj->InstanceSize()};
    } else {
      overflow = true;
    }
  }
  for (int i = used; i-- > 0;) {
    const auto& e = entries[i];
    WriteStdOutLine("MemLeak: " + e.Name + ": " + std::to_string(e.Count) + " (" +
                    std::to_string(static_cast<int64_t>(e.Count) * e.Size) + " bytes)");
  }
  if (overflow) WriteStdOutLine("...some other Leaks");
}

// ---------------------------------------------------------------------------------------------
// Standard output and assertions

void WriteStdOutLine(std::string_view line) {
  std::lock_guard<std::mutex> lock(StdOutMutex());
  if (StdOutHook) {
    StdOutHook(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void ReportAssertionRepeats() {
  TellUntoldRepeats(false);
}

void SysAssertProc(std::string_view message, const char* fileName, int lineNumber, const void* errorAddr) {
  message = message.substr(0, 255);
  char addr[32];
  std::snprintf(addr, sizeof addr, "%08llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(errorAddr)));
  std::string line = "Assertion: ";
  line.append(message);
  line += " at ";
  line += fileName ? fileName : "";
  line += " line:" + std::to_string(lineNumber) + " addr " + addr;
  PrintCounted(message, fileName, lineNumber, line);
}

void DoAssert(std::string_view message, const char* fileName, int lineNumber, const void* errorAddr) {
  if (AssertErrorProc) {
    AssertErrorProc(message, fileName, lineNumber, errorAddr);
    return;
  }
  throw EAssertionFailed(std::string(message) + " (" + (fileName ? fileName : "") + ", line " +
                         std::to_string(lineNumber) + ")");
}

}  // namespace orv
