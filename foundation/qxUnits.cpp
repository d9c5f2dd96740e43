#include "foundation/qxUnits.h"

#include <algorithm>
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

bool Started = false;
bool Ended = false;
size_t StartedCount = 0;
int ArgCount = 0;
char** ArgValues = nullptr;

}  // namespace

TUnitRegistration::TUnitRegistration(int32_t rank, const char* name, TUnitProc init, TUnitProc fini) {
  Units().push_back({rank, name, init, fini});
}

void RunUnitInitializations() {
  if (Started) return;
  Started = true;
  auto& units = Units();
  std::stable_sort(units.begin(), units.end(),
                   [](const TUnitEntry& a, const TUnitEntry& b) { return a.Rank < b.Rank; });
  for (const auto& unit : units) {
    if (unit.Init) unit.Init();
    ++StartedCount;
  }
}

void RunUnitFinalizations() {
  if (!Started || Ended) return;
  Ended = true;
  auto& units = Units();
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
