#!/usr/bin/env bash
# Fails when a C++ source differs from the checked-in .clang-format (includes sorted in groups).
# Prints the files that differ; `clang-format -i FILE` formats one.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h'; }
else
  list() { find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0; }
fi
report=$(list | xargs -0 -r -P "$(nproc 2>/dev/null || echo 2)" -n 16 clang-format --dry-run -Werror 2>&1 >/dev/null |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u || true)
if [[ -n "$report" ]]; then
  echo "These files differ from .clang-format (run clang-format -i on them):" >&2
  sed 's/^/  /' <<<"$report" >&2
  exit 1
fi
