#!/usr/bin/env bash
# Starts a test program for ctest (the launcher of every test program). When the program's tests all
# passed but the leak checker's stop-the-world tracer crashed while it prepared the leak check at
# exit ("Tracer caught signal", a fault of the sanitizer run time that no program code triggers on
# purpose and that strikes at random), the check never ran: the program runs once more, so the leak
# check is made after all. Any other failure stands as it is.
set -uo pipefail
for arg in "$@"; do
  # Listing the tests makes no leak check worth a second run, and its output must stay untouched.
  [[ "$arg" == --gtest_list_tests ]] && exec "$@"
done
out=$(mktemp "${TMPDIR:-/tmp}/orv-test-XXXXXX") || exec "$@"
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1
status=$?
cat "$out"
if [[ $status -ne 0 ]] && grep -q '^Tracer caught signal' "$out" &&
   grep -q 'LeakSanitizer has encountered a fatal error' "$out" &&
   grep -q '^\[  PASSED  \]' "$out" && ! grep -q '^\[  FAILED  \]' "$out"; then
  echo "run_test.sh: the leak checker's tracer crashed after the tests passed; running again"
  rm -f "$out"
  exec "$@"
fi
exit $status
