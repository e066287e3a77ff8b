#!/usr/bin/env bash
# Every sanitizer report reaches the reports folder that scripts/test --sanitize reads, with the
# options it sets: undefined behaviour in a program and in a shared library it loads, and a use
# of freed memory. Each fault ends its process with a failure.
#
# Usage: sanitizer_reports_test.sh PROBE
set -uo pipefail
PROBE="$1"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
failures=0

check() {
  local mode="$1" expected="$2" reports="$TMP/$1"
  mkdir -p "$reports"
  ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:log_path=$reports/asan" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan" \
    "$PROBE" "$mode" >"$TMP/$mode.out" 2>"$TMP/$mode.err"
  local status=$?
  if [ "$status" = 0 ]; then
    echo "FAIL: $mode: the probe ended well" >&2
    failures=$((failures + 1))
  fi
  if ! grep -q -s -- "$expected" "$reports"/*; then
    echo "FAIL: $mode: no report holding \"$expected\" in the folder; the probe's standard error:" >&2
    cat "$TMP/$mode.err" >&2
    failures=$((failures + 1))
  fi
}

check undefined 'runtime error: signed integer overflow'
check undefined-in-library 'runtime error: signed integer overflow'
check address 'heap-use-after-free'
[ "$failures" = 0 ] || exit 1
echo "sanitizer reports: 3 passed, 0 failed"
