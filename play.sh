#!/usr/bin/env bash
# Installs what is missing, builds the release program and plays a show (the bundled example by default).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
program=build/release/player/orvandel-player
if [[ $# -eq 0 && -d examples ]]; then
  set -- examples/*
fi
exec "$program" "$@"
