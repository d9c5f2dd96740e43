#!/usr/bin/env bash
# The naming check to run before a commit: clang-tidy with the checked-in .clang-tidy over the C++ files
# changed against a base, with the compile commands of the test build (build/test/compile_commands.json,
# made by `cmake --preset test`). Test code (tests/ folders, testsupport/) is not checked: its fixture
# fields are no interface. Fails when clang-tidy reports anything, and lists what it reported.
#
#   scripts/check_names.sh          the staged, unstaged and untracked changes against HEAD
#   scripts/check_names.sh REF      the working tree's changes against REF (origin/main, HEAD~3, ...)
#
# CLANG_TIDY names another clang-tidy; JOBS sets how many run at once (the processor count unless set).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if (($# > 1)); then
  echo "usage: $0 [REF]" >&2
  exit 2
fi
base=${1:-HEAD}
build=build/test
tidy=${CLANG_TIDY:-clang-tidy}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

if ! git rev-parse --verify --quiet "$base^{commit}" >/dev/null; then
  echo "$base is not a commit of this repository." >&2
  exit 2
fi
if [[ ! -f $build/compile_commands.json ]]; then
  echo "$build/compile_commands.json is missing: run 'cmake --preset test' first." >&2
  exit 2
fi
if ! command -v "$tidy" >/dev/null; then
  echo "$tidy is not installed. On Debian: sudo apt-get install clang-tidy (or set CLANG_TIDY to one)." >&2
  exit 2
fi

# Deleted files have nothing to check; a renamed file is checked under its new name; a new file not
# added yet counts as changed.
sources=(-- '*.cpp' '*.h' ':!:*/tests/*' ':!:testsupport/*')
files=()
while IFS= read -r -d '' file; do
  files+=("$file")
done < <(
  git diff -z --name-only --diff-filter=d "$base" "${sources[@]}"
  git ls-files -z --others --exclude-standard "${sources[@]}"
)
if ((${#files[@]} == 0)); then
  echo "No C++ file changed against $base."
  exit 0
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export build tidy logs
# A header is checked as a file of its own, with the compile command of a neighbouring unit; a
# unit's check also reports what it finds in the project headers it includes.
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$jobs" bash -c '
  log="$logs/$(printf %s "$1" | tr / _).log"
  "$tidy" -p "$build" --quiet --warnings-as-errors="*" "$1" >"$log" 2>&1 || echo "$1" >"$log.failed"
' check_one || true

failed=$(find "$logs" -name '*.failed' | wc -l)
if ((failed == 0)); then
  echo "Naming check: ${#files[@]} changed file(s) against $base, nothing reported."
  exit 0
fi
root="$PWD/"
echo "Naming check: clang-tidy reported these in the files changed against $base (see CONTRIBUTING.md, Names):" >&2
report=$(cat "$logs"/*.log | grep -E ': (warning|error): ' | sed "s|^$root||" | sort -u || true)
if [[ -n $report ]]; then
  sed 's/^/  /' <<<"$report" >&2
else
  # A failure without a diagnostic line (clang-tidy could not run): show all it said.
  for mark in "$logs"/*.failed; do cat "${mark%.failed}"; done >&2
fi
exit 1
