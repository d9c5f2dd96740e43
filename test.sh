#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings are errors) and runs every test headless. The build holds the
# benchmarks and the fuzz targets too (these without libFuzzer, each run over its seed corpus as a
# test); where clang and its libFuzzer are installed the fuzzing programs themselves are built as
# well, in build/fuzz. The other presets (release, tsan, bench) are configured and a sample of each
# compiled, so that none stops building unseen; the names in the C++ files changed since the branch
# point are checked against the house rules. Each step says what it does on standard error before it
# starts: the first run installs packages and builds for a long time. A step that fails ends the
# script with its status; otherwise the exit status is the tests'.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
say() { echo "test.sh: $*" >&2; }
say "checking the Debian packages of scripts/packages.txt (missing ones are installed)"
scripts/deps.sh
say "checking that every C++ file is formatted as .clang-format says"
scripts/check_format.sh
jobs=$(nproc 2>/dev/null || echo 2)
say "configuring the test build in build/test"
cmake --preset test >/dev/null
# Every unit compiles with the preset's own flags: no later layer (a build type, a toolchain file, a
# folder's options) has changed them.
say "checking that every unit of build/test compiles with the flags of the test preset"
scripts/check_compile_flags.py test
# The other presets are not built here: each is configured, its flags checked the same way, and a
# sample of its units (the test code with its precompiled header among them) compiled.
say "configuring the release, tsan and bench presets and compiling a sample of the units of each"
scripts/check_compile_flags.py release tsan bench --configure --compile-sample --jobs "$jobs"
say "building the test preset with $jobs jobs (the first build takes long, later ones little)"
cmake --build --preset test -j "$jobs"

# The naming check over the files changed since the branch point: the merge base with origin/main or
# main. A checkout of main itself (CI's clone) is its own branch point: there the files its last commit
# changed are checked (a merge's: every file the merged branch changed). The whole tree costs more than
# CI's time allows.
names_base=""
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  for ref in origin/main main; do
    if git rev-parse --verify --quiet "$ref^{commit}" >/dev/null; then
      names_base=$(git merge-base HEAD "$ref" || true)
      break
    fi
  done
  if [[ -z $names_base || $names_base == "$(git rev-parse HEAD)" ]]; then
    names_base=$(git rev-parse --verify --quiet 'HEAD^1^{commit}' || true)
  fi
fi
if [[ -n $names_base ]]; then
  say "checking the names in the C++ files changed since $(git log -1 --format='%h (%s)' "$names_base")"
  JOBS="$jobs" scripts/check_names.sh "$names_base"
else
  say "checking the names in every C++ file (no branch point to compare with)"
  JOBS="$jobs" scripts/check_names.sh --all
fi

# Whether clang links a libFuzzer program here.
fuzz_compiler_ready() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local probe status
  probe=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
  status=0
  clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1 || status=1
  rm -rf "$probe"
  return $status
}
if fuzz_compiler_ready; then
  say "building the fuzz targets with clang's libFuzzer in build/fuzz"
  cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build build/fuzz -j "$jobs"
else
  say "clang's libFuzzer is not installed: the fuzz targets are built only without it, with the tests"
fi
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
say "running the tests with $jobs jobs"
ctest --test-dir build/test --output-on-failure --timeout 600 -j "$jobs" "$@"
