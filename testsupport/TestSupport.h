#pragma once
// Helpers shared by the tests of every subsystem.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orv::test {

// A one-way gate between a test and its threads: Wait returns once Open has been called. A wait
// longer than the limit fails the test instead of hanging it, and answers false.
class TGate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(FMutex);
    FOpen = true;
    FCond.notify_all();
  }
  bool Wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::unique_lock<std::mutex> lock(FMutex);
    if (FCond.wait_for(lock, limit, [this] { return FOpen; })) return true;
    ADD_FAILURE() << "a gate stayed closed for " << limit.count() << " ms";
    return false;
  }
  bool IsOpen() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FOpen;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FCond;
  bool FOpen = false;
};

// Collects the lines written through WriteStdOutLine while it lives.
class TStdOutCapture {
 public:
  TStdOutCapture();
  ~TStdOutCapture();
  TStdOutCapture(const TStdOutCapture&) = delete;
  TStdOutCapture& operator=(const TStdOutCapture&) = delete;

  std::vector<std::string> Lines() const;
  std::string Text() const;  // the lines joined with "\n"
  void Clear();
  bool Contains(const std::string& fragment) const;
};

struct TChildResult {
  int ExitCode = -1;   // -1 when the child did not exit normally
  std::string Output;  // everything the child wrote to standard output
};

// Runs body in a forked child process with standard output captured, then the unit ends when
// runUnitEnds is set, and ends the child with _exit(0) (no leak check of the child).
TChildResult RunInChild(const std::function<void()>& body, bool runUnitEnds = false);

// Runs this test program again as a new process, only the tests Filter names, with the environment
// of this one without the variables named in Drop and with the Extra entries (NAME=value) added;
// Output receives what it wrote to standard output. The child does not check for leaks. True when
// it ended with status 0. Unlike RunInChild, nothing this process did (shared stores loaded, units
// started) carries over.
bool RunSelf(const std::string& filter, const std::vector<std::string>& drop,
             const std::vector<std::string>& extra, std::string& output);

// A fresh private folder for a test, removed with its contents when the object goes.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return FPath; }  // without trailing "/"
  std::string File(const std::string& name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};

// Path of the running test executable.
std::string TestExecutablePath();

}  // namespace orv::test
