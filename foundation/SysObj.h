#pragma once
// The reference-counted object root of the system, its smart holder, the live-object list with the
// leak report, and the process-wide assertion printer.
//
// Lifecycle: New<T>(...) allocates a zero-filled object, runs the constructors (the root one sets the
// count to 1), then AfterConstruction. Free gives up one reference; when the count reaches 0 the
// virtual Dispose chain runs (each class releases what it owns and calls the inherited Dispose last)
// and the memory is returned. Members with C++ destructors are destroyed after Dispose.
//
// Operations that must accept nil are free functions taking the pointer (Free, FreeAndNil,
// _AddRef(obj)): a member call on a null pointer is not defined in C++.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "foundation/SysLock.h"

namespace orv {

// 16-byte GUID in the standard layout, integers in the machine's (little-endian) order.
struct TGUID {
  uint32_t D1;
  uint16_t D2;
  uint16_t D3;
  uint8_t D4[8];
};

inline bool operator==(const TGUID& a, const TGUID& b) {
  if (a.D1 != b.D1 || a.D2 != b.D2 || a.D3 != b.D3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.D4[i] != b.D4[i]) return false;
  return true;
}

constexpr int32_t S_OK = 0;
constexpr int32_t E_NOINTERFACE = static_cast<int32_t>(0x80004002u);

// {00000000-0000-0000-C000-000000000046}
constexpr TGUID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Asks the system for a new random UUID; 0 on success, -1 when the system failed.
int32_t CoCreateGuid(TGUID& guid);

// The reference-counted interface every object of the system implements.
class IUnknown {
 public:
  virtual int32_t QueryInterface(const TGUID& iid, void** obj) = 0;
  virtual int32_t _AddRef() = 0;
  virtual int32_t _Release() = 0;

 protected:
  ~IUnknown() = default;
};

enum TObjFlag : uint8_t {
  of_Created = 1u << 0,      // the root constructor ran
  of_Constracted = 1u << 1,  // construction finished with a positive count
  of_Disposed = 1u << 2,     // the root teardown ran
};
using TObjFlags = uint8_t;

class TRefObject;

// Head of the list of live objects, in allocation order.
struct TClassListRoot {
  TRefObject* First = nullptr;
  TRefObject* Last = nullptr;
};

class TRefObject : public IUnknown {
 public:
  TRefObject();
  TRefObject(const TRefObject&) = delete;
  TRefObject& operator=(const TRefObject&) = delete;

  // Teardown: each override releases what its class owns and calls the inherited Dispose last.
  virtual void Dispose();

  int32_t QueryInterface(const TGUID& iid, void** obj) override;
  int32_t _AddRef() override;
  // Decrements; at 0 raises the count back to 1 and frees the object. Returns the decremented value.
  int32_t _Release() override;

  // The release step behind Free: gives up one reference, tears down and frees at 0.
  void Destroy();
  // Run by New<T> after the outermost constructor. Overrides call the inherited one first.
  virtual void AfterConstruction();
  virtual void BeforeDestruction() {}

  // The class's own name without namespaces, e.g. "TIniItem".
  std::string ClassName() const;
  // Size in bytes of the most derived object.
  int32_t InstanceSize() const;

  int32_t RefCount() const { return FRefCount.load(); }
  TObjFlags ObjFlags() const { return FFlags; }

  static void* operator new(std::size_t size);
  static void operator delete(void* p);

 protected:
  virtual ~TRefObject();
  // Interface table of the class: the object as the interface iid, or nil. Overrides add their
  // interfaces and defer to the inherited one for the rest.
  virtual void* GetInterface(const TGUID& iid);
  // The last step of the release: returns the memory (destructors, then the block) once the count
  // is 0. A class whose instances must stay readable after their teardown (a control freed inside
  // its own event) overrides it to defer the release and calls the inherited one later.
  virtual void FreeInstance();

 private:
  friend struct TRefObjectAccess;
  void InsertLast(TClassListRoot& root);
  void RemoveFrom(TClassListRoot& root);

  std::atomic<int32_t> FRefCount{0};
  TObjFlags FFlags = 0;
  TRefObject* FPrev = nullptr;
  TRefObject* FNext = nullptr;
};

// nil-safe: gives up one reference of a non-nil object.
inline void Free(TRefObject* obj) {
  if (obj) obj->Destroy();
}

template <class T>
inline void FreeAndNil(T*& obj) {
  T* p = obj;
  obj = nullptr;
  Free(p);
}

// nil-safe _AddRef: 0 for nil, else the new count.
inline int32_t _AddRef(TRefObject* obj) {
  return obj ? obj->_AddRef() : 0;
}

// Holds one reference to a TRefObject and gives it up when it goes. Constructing from a raw pointer
// takes a new reference; Adopt takes over a reference the caller already owns.
template <class T>
class TRef {
 public:
  TRef() = default;
  TRef(std::nullptr_t) {}
  explicit TRef(T* obj) : FObj(obj) { orv::_AddRef(FObj); }
  TRef(const TRef& other) : FObj(other.FObj) { orv::_AddRef(FObj); }
  TRef(TRef&& other) noexcept : FObj(std::exchange(other.FObj, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TRef(const TRef<U>& other) : FObj(other.Get()) {
    orv::_AddRef(FObj);
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TRef(TRef<U>&& other) noexcept : FObj(other.Detach()) {}
  // A teardown that raises has already been reported by the release step; a destructor cannot pass
  // the exception on, so it ends here. Code that must see such an error releases with Reset().
  ~TRef() {
    try {
      orv::Free(FObj);
    } catch (...) {
    }
  }

  TRef& operator=(const TRef& other) {
    TRef(other).Swap(*this);
    return *this;
  }
  TRef& operator=(TRef&& other) noexcept {
    TRef(std::move(other)).Swap(*this);
    return *this;
  }
  TRef& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  static TRef Adopt(T* obj) {
    TRef r;
    r.FObj = obj;
    return r;
  }
  // The one form of an "owns" argument: an owned object's reference is taken over, a borrowed one
  // gets a reference of the holder's own, so it stays alive as long as the holder needs it.
  static TRef Hold(T* obj, bool owns) { return owns ? Adopt(obj) : TRef(obj); }

  T* Get() const { return FObj; }
  T* operator->() const { return FObj; }
  T& operator*() const { return *FObj; }
  explicit operator bool() const { return FObj != nullptr; }
  // Gives the reference to the caller without releasing it.
  T* Detach() { return std::exchange(FObj, nullptr); }
  void Reset() { orv::Free(std::exchange(FObj, nullptr)); }
  void Swap(TRef& other) noexcept { std::swap(FObj, other.FObj); }

 private:
  T* FObj = nullptr;
};

template <class T, class U>
bool operator==(const TRef<T>& a, const TRef<U>& b) {
  return a.Get() == b.Get();
}
template <class T>
bool operator==(const TRef<T>& a, std::nullptr_t) {
  return a.Get() == nullptr;
}

// Creates an object: constructors, then AfterConstruction. The result holds the one reference.
template <class T, class... A>
TRef<T> New(A&&... args) {
  T* obj = new T(std::forward<A>(args)...);
  obj->AfterConstruction();
  return TRef<T>::Adopt(obj);
}

// The global list of live objects and the switch of the leak report at exit.
TClassListRoot& LiveObjects();
extern bool DISABLESHOWLEAKS;
// Prints the leak report of the objects still alive.
void ShowLeaks();

// Whether the process can still take Bytes of address space: a limit on it (as `ulimit -v` sets) may
// leave less. A mapping of that size is made, with no memory behind it, and given back at once.
bool AddressSpaceLeft(size_t bytes);

// Keeps the live-object list's lock held on this thread while it makes or releases a run of objects
// (a small tree being read or released): each of them then enters or leaves the list by re-entering
// a lock its thread already holds, which costs next to nothing, where taking it anew each time was a
// good part of a small tree's time. Other threads that make or release objects wait meanwhile, so a
// run is kept to about a millisecond, and the code inside takes no lock of its own that a thread
// making or releasing objects might hold (the assertion printer's is the one it may meet).
class TObjectListHold {
 public:
  TObjectListHold();
  ~TObjectListHold();
  TObjectListHold(const TObjectListHold&) = delete;
  TObjectListHold& operator=(const TObjectListHold&) = delete;
  // Lets go of the lock before the end of the scope (once).
  void Release();

 private:
  bool FHeld = true;
};

// Standard output. Every line of the system's diagnostics goes through here; a test may install a
// hook to collect them. Lines from several threads never mix.
using TStdOutHook = void (*)(std::string_view line);
extern TStdOutHook StdOutHook;
void WriteStdOutLine(std::string_view line);

// Assertions: a failed check prints "Assertion: <msg> at <file> line:<n> addr <hex>" and goes on.
//
// A check that fails again and again at one place with one message (a damaged show fails one check
// once per slide, up to 100000 times) prints its first kAssertionLinesShown lines; its later failures
// are counted, and one line "Assertion repeated <n> more times: <msg> at <file> line:<n>" tells how
// many followed the lines shown, each time that count of failures reaches a power of ten (100, 1000,
// ...) and at the end of the run (the object root's unit end, before the leak report). A failure
// after the unit end prints its line each time. Any thread may fail a check.
constexpr uint64_t kAssertionLinesShown = 10;
using TAssertErrorProc = void (*)(std::string_view message, const char* fileName, int lineNumber,
                                  const void* errorAddr);
extern TAssertErrorProc AssertErrorProc;
void SysAssertProc(std::string_view message, const char* fileName, int lineNumber, const void* errorAddr);
// Prints the line of each place whose failures since its last such line have not been told yet, and
// forgets every count, so the next failure of any check prints its line again. The unit end calls it;
// the test main calls it before each test, so that a test sees the first failures it causes.
void ReportAssertionRepeats();
// Calls the installed handler; before the object root starts, raises EAssertionFailed.
void DoAssert(std::string_view message, const char* fileName, int lineNumber, const void* errorAddr);

}  // namespace orv

#define ORV_ASSERT(cond, msg)                                                                 \
  do {                                                                                        \
    if (!(cond)) ::orv::DoAssert((msg), __FILE_NAME__, __LINE__, __builtin_frame_address(0)); \
  } while (0)

#define ORV_ASSERT_FAIL(msg) ::orv::DoAssert((msg), __FILE_NAME__, __LINE__, __builtin_frame_address(0))
