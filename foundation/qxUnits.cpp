/*
 * Gathers start and end steps and porting hooks from static objects in other files, then runs the
 * starts once in ascending rank and the ends once in reverse. Registration has to be finished
 * before the starts run, because the sort and the loop work directly on the shared list. The flags
 * and the list carry no lock.
 */
#include "foundation/qxUnits.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace orv {

namespace {

struct TUnitEntry {
  int32_t Rank;
  const char* Name;
  TUnitProc Init;
  TUnitProc Fini;
};

// Function-local so that registrations from static constructors of any file find it constructed.
std::vector<TUnitEntry>& Units() {
  static std::vector<TUnitEntry> units;
  return units;
}

struct THookEntry {
  const char* Name;
  bool (*Filled)();
};

std::vector<THookEntry>& Hooks() {
  static std::vector<THookEntry> hooks;
  return hooks;
}

bool Started = false;
bool Ended = false;
size_t StartedCount = 0;
int ArgCount = 0;
char** ArgValues = nullptr;

}  // namespace

TUnitRegistration::TUnitRegistration(int32_t rank, const char* name, TUnitProc init, TUnitProc fini) {
  Units().push_back({rank, name, init, fini});
}

TPortingHook::TPortingHook(const char* name, bool (*filled)()) {
  Hooks().push_back({name, filled});
}

std::vector<std::string> UnfilledPortingHooks() {
  std::vector<std::string> names;
  for (const THookEntry& hook : Hooks())
    if (!hook.Filled()) names.emplace_back(hook.Name);
  return names;
}

void ReportUnfilledPortingHooks() {
  // Standard error, not the captured standard output: a program built without one of its back ends
  // says so however its output is redirected.
  for (const std::string& name : UnfilledPortingHooks())
    std::fprintf(stderr, "Hook not filled by any back end: %s\n", name.c_str());
}

void RunUnitInitializations() {
  if (Started) return;
  Started = true;
  auto& units = Units();
  // Stable, so units of equal rank start in the order they registered.
  std::stable_sort(units.begin(), units.end(),
                   [](const TUnitEntry& a, const TUnitEntry& b) { return a.Rank < b.Rank; });
  for (const auto& unit : units) {
    if (unit.Init) unit.Init();
    // Counted only after Init returns. If the third start throws, the count stays at 2 and the
    // finalization ends units[1], then units[0], leaving out the one that never completed its
    // start.
    ++StartedCount;
  }
  ReportUnfilledPortingHooks();
}

void RunUnitFinalizations() {
  if (!Started || Ended) return;
  Ended = true;
  auto& units = Units();
  // The decrement sits in the test, so the unsigned index stops at 0 without wrapping.
  for (size_t i = StartedCount; i-- > 0;) {
    if (units[i].Fini) units[i].Fini();
  }
}

bool UnitsInitialized() {
  return Started && !Ended;
}

void SetProcessArguments(int argc, char** argv) {
  ArgCount = argc;
  ArgValues = argv;
}

int ProcessArgCount() {
  return ArgCount;
}

char** ProcessArgValues() {
  return ArgValues;
}

}  // namespace orv
