#!/usr/bin/env bash
# Installs what is missing, builds the release program and runs it.
#
# What the program does today: it runs its start-up and shut-down and ends. It does not open or play
# shows yet: a SHOW given is checked (a SHOW that does not exist is an error, exit status 1) and
# handed to the program, which does not read it yet.
#
# Usage: ./play.sh [SHOW] [OPTIONS...]
set -euo pipefail
if [[ $# -gt 0 && "$1" != -* ]]; then
  if [[ ! -e "$1" ]]; then
    echo "play.sh: no show at $1 (a show is a project folder, a \".zyl\" project file or a packed show)" >&2
    exit 1
  fi
  # The program is started from the source folder: a relative SHOW must still name the same file.
  show=$(realpath -- "$1")
  shift
  set -- "$show" "$@"
fi
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
status=0
build/release/player/orvandel-player "$@" || status=$?
echo "play.sh: the player ran its start-up and shut-down; it does not play shows yet" >&2
exit "$status"
