#!/usr/bin/env bash
# The naming check: clang-tidy with the checked-in .clang-tidy over C++ files, with the compile commands
# of the test build (build/test/compile_commands.json, made by `cmake --preset test`). Test code
# (tests/ folders, testsupport/) is not checked: its fixture fields are no interface. Fails when
# clang-tidy reports anything, and lists what it reported.
#
#   scripts/check_names.sh          the staged, unstaged and untracked changes against HEAD
#   scripts/check_names.sh REF      the working tree's changes against REF (origin/main, HEAD~3, ...)
#   scripts/check_names.sh --all    every C++ file of the tree
#
# The test build's commands are g++'s, and those of the test code include the precompiled header g++
# made (`-include .../cmake_pch.hxx`, beside which clang finds g++'s .gch and refuses it as no PCH of
# its own). clang-tidy reads every file with those commands less the precompiled header: the header's
# text (a copy without the .gch beside it) is included instead, and -Winvalid-pch is dropped. A header
# is checked as a file of its own, with the command of the unit clang-tidy finds nearest to it (often a
# test unit, which includes the precompiled header).
#
# CLANG_TIDY names another clang-tidy; JOBS sets how many run at once (the processor count unless set).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if (($# > 1)); then
  echo "usage: $0 [REF | --all]" >&2
  exit 2
fi
base=${1:-HEAD}
build=build/test
tidy=${CLANG_TIDY:-clang-tidy}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

if [[ $base != --all ]] && ! git rev-parse --verify --quiet "$base^{commit}" >/dev/null; then
  echo "$base is not a commit of this repository." >&2
  exit 2
fi
if [[ ! -f $build/compile_commands.json ]]; then
  echo "$build/compile_commands.json is missing: run 'cmake --preset test' first." >&2
  exit 2
fi
if ! command -v "$tidy" >/dev/null; then
  echo "$tidy is not installed (scripts/packages.txt lists it: run scripts/deps.sh), or set CLANG_TIDY to one." >&2
  exit 2
fi

# Deleted files have nothing to check; a renamed file is checked under its new name; a new file not
# added yet counts as changed.
sources=(-- '*.cpp' '*.h' ':!:*/tests/*' ':!:testsupport/*')
files=()
while IFS= read -r -d '' file; do
  files+=("$file")
done < <(
  if [[ $base == --all ]]; then
    git ls-files -z --cached --others --exclude-standard "${sources[@]}"
  else
    git diff -z --name-only --diff-filter=d "$base" "${sources[@]}"
    git ls-files -z --others --exclude-standard "${sources[@]}"
  fi
)
what="changed against $base"
[[ $base == --all ]] && what="of the tree"
if ((${#files[@]} == 0)); then
  echo "Naming check: no C++ file $what."
  exit 0
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# The compile commands as clang takes them (above): a database of their own in $logs/db.
python3 - "$build/compile_commands.json" "$logs" <<'PY'
import json, os, shlex, shutil, sys

source, logs = sys.argv[1], sys.argv[2]
os.makedirs(os.path.join(logs, "db"))
copies = {}


def text_of(header):
    """A copy of a precompiled header's text with no compiled header beside it."""
    if header not in copies:
        folder = os.path.join(logs, "pch", str(len(copies)))
        os.makedirs(folder)
        copies[header] = os.path.join(folder, os.path.basename(header))
        shutil.copyfile(header, copies[header])
    return copies[header]


def precompiled(header):
    return any(os.path.exists(header + suffix) for suffix in (".gch", ".pch")) or header.endswith("cmake_pch.hxx")


entries = json.load(open(source, encoding="utf-8"))
for entry in entries:
    args = entry.pop("arguments", None) or shlex.split(entry.pop("command"))
    out = []
    i = 0
    while i < len(args):
        a = args[i]
        if a == "-Winvalid-pch":
            pass
        elif a == "-include" and i + 1 < len(args):
            header = args[i + 1]
            if not os.path.isabs(header):
                header = os.path.join(entry["directory"], header)
            out += ["-include", text_of(header) if precompiled(header) else args[i + 1]]
            i += 1
        else:
            out.append(a)
        i += 1
    entry["arguments"] = out
with open(os.path.join(logs, "db", "compile_commands.json"), "w", encoding="utf-8") as f:
    json.dump(entries, f)
PY

export tidy logs
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$jobs" bash -c '
  log="$logs/$(printf %s "$1" | tr / _).log"
  "$tidy" -p "$logs/db" --quiet --warnings-as-errors="*" "$1" >"$log" 2>&1 || echo "$1" >"$log.failed"
' check_one || true

failed=$(find "$logs" -name '*.failed' | wc -l)
if ((failed == 0)); then
  echo "Naming check: ${#files[@]} C++ file(s) $what, nothing reported."
  exit 0
fi
root="$PWD/"
echo "Naming check: clang-tidy reported these in the C++ files $what (see CONTRIBUTING.md, Names):" >&2
report=$(cat "$logs"/*.log | grep -E ': (warning|error): ' | sed "s|^$root||" | sort -u || true)
if [[ -n $report ]]; then
  sed 's/^/  /' <<<"$report" >&2
else
  # A failure without a diagnostic line (clang-tidy could not run): show all it said.
  for mark in "$logs"/*.failed; do cat "${mark%.failed}"; done >&2
fi
exit 1
