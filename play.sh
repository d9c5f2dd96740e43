#!/usr/bin/env bash
# Installs what is missing, builds the release program and plays a show with it in a window, with its
# pictures, transitions, video and sound. The player ends when its window is closed or the show ends
# itself; the script ends with the player's exit status (README.md lists them), and with the status
# of a failed start, 2, when SHOW is no show it can hand the player. Each step says what it does on
# standard error before it starts: the first run installs packages and builds for minutes.
#
# SHOW is a packed show (".orvandel", ".vorshow", ".exe"), a ".zyl" project file (opened as a
# project) or a project folder (its one ".zyl" file). A relative SHOW is taken from the folder the
# script was started in. Without a SHOW the bundled example in examples/demo/ plays.
#
# Usage: ./play.sh [SHOW] [OPTIONS...]    ./play.sh --help
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
say() { echo "play.sh: $*" >&2; }
for arg in "$@"; do
  if [[ "$arg" == "--help" ]]; then
    echo "Usage: ./play.sh [SHOW] [OPTIONS...]"
    echo "Builds the player (the first run also installs the packages it needs) and plays SHOW: a packed show"
    echo "(\".orvandel\", \".vorshow\" or \".exe\"), a \".zyl\" project file or a project folder; without one,"
    echo "the example in examples/demo/. OPTIONS go to the player:"
    cat "$here/player/options.txt"
    exit 0
  fi
done
if [[ $# -gt 0 && "$1" != -* ]]; then
  show="$1"
  shift
else
  show="$here/examples/demo"
fi
if [[ ! -e "$show" ]]; then
  echo "play.sh: no show at $show (a show is a project folder, a \".zyl\" project file or a packed show)" >&2
  exit 2
fi
# The program is started from the source folder: a relative SHOW must still name the same file.
show=$(realpath -- "$show")
if [[ -d "$show" ]]; then
  shopt -s nullglob
  projects=("$show"/*.zyl)
  shopt -u nullglob
  if [[ ${#projects[@]} -ne 1 ]]; then
    echo "play.sh: the folder $show holds no single \".zyl\" project file" >&2
    exit 2
  fi
  show="${projects[0]}"
fi
if [[ "${show,,}" == *.zyl ]]; then
  set -- -filename "$show" "$@"
else
  set -- "$show" "$@"
fi
cd "$here"
say "checking the Debian packages of scripts/packages.txt (missing ones are installed)"
scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
say "configuring the release build in build/release"
cmake --preset release >/dev/null
# The player's target alone: the editor's units, the tests and the benchmarks are not built for it.
say "building the player with $jobs jobs (the first build takes minutes, later ones seconds)"
cmake --build --preset release -j "$jobs" --target orvandel-player
say "playing $show"
exec build/release/player/orvandel-player "$@"
