#!/usr/bin/env bash
# The Windows program under Wine, through scripts/demo --windows --headless on dist/ as it is:
# the window appears at the app's first frame, the sign-in page's picture is a page (many
# colours, neither black nor blank), the demo user signs in on the keyboard and the home page
# loads, and nothing of the run is left: no Wine process of its prefix, no local service.
set -euo pipefail
BUILD_DIR="$1"
SOURCE_DIR="$2"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
shot="$out/first-page.png"
home="$out/home.png"

fail() {
  echo "FAIL: $*" >&2
  echo "--- demo output" >&2
  cat "$out/demo.out" "$out/demo.err" >&2 || true
  exit 1
}

set +e
ZELMO_BUILD_DIR="$BUILD_DIR" ZELMO_DEMO_SKIP_BUILD=1 ZELMO_DEMO_SCREENSHOT="$shot" \
  ZELMO_DEMO_HOME_SCREENSHOT="$home" setsid --wait "$SOURCE_DIR/scripts/demo" --windows --headless \
  >"$out/demo.out" 2>"$out/demo.err"
status=$?
set -e
[ "$status" = 0 ] || fail "scripts/demo --windows --headless ended with $status"
cat "$out/demo.out"

# A page, not an empty window: many colours, a mean brightness away from black and white, and
# real contrast.
check_page() {
  local picture="$1" colours mean deviation
  [ -s "$picture" ] || fail "no screenshot at $picture"
  colours="$(convert "$picture" -format '%k' info:)"
  # convert ends its line with no newline, on which read fails; the echo ends it.
  read -r mean deviation < <(convert "$picture" -colorspace Gray -format '%[fx:mean] %[fx:standard_deviation]' info: && echo)
  echo "$(basename "$picture"): $(identify -format '%wx%h' "$picture"), $colours colours, mean $mean, deviation $deviation"
  [ "$colours" -gt 64 ] || fail "the screenshot $picture is nearly blank ($colours colours)"
  awk -v m="$mean" -v d="$deviation" 'BEGIN { exit !(m > 0.02 && m < 0.98 && d > 0.02) }' ||
    fail "the screenshot $picture is flat (mean $mean, deviation $deviation)"
}
grep -q "^screenshot=$shot\$" "$out/demo.out" || fail "no screenshot path printed"
check_page "$shot"
grep -q "^home_screenshot=$home\$" "$out/demo.out" || fail "the home page was not reached"
check_page "$home"
# The home page is another picture than the sign-in page.
difference="$(compare -metric AE "$shot" "$home" null: 2>&1 || true)"
[ "${difference%% *}" != 0 ] || fail "the home page's picture is the sign-in page's"
if [ -n "${ZELMO_WINDOWS_TEST_KEEP:-}" ]; then
  mkdir -p "$ZELMO_WINDOWS_TEST_KEEP" && cp "$shot" "$home" "$ZELMO_WINDOWS_TEST_KEEP/"
fi
if pgrep -f "zelmo-windows-demo-" >/dev/null; then
  pgrep -af "zelmo-windows-demo-" >&2
  fail "something of the run is still running"
fi
