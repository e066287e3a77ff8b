#!/usr/bin/env bash
# The Windows program under Wine, through scripts/demo --windows --headless on its development form
# (dist-dev/, made by scripts/build-windows --development) as it is:
# the window appears at the app's first frame, the sign-in page's picture is a page (many
# colours, neither black nor blank) shown whole, from its own top, the demo user signs in on the
# keyboard (each field read back before Enter) and the home page loads; with the Windows stand-in
# engines built, the card's button connects (the card says Protected, both engines run, the
# readiness probe crossed sing-box and the VLESS server) and disconnects (the card says so again,
# no engine is left); the tray menu's Quit ends the program with 0; and nothing of the run is
# left: no Wine process of its prefix, no local service.
set -euo pipefail
BUILD_DIR="$1"
SOURCE_DIR="$2"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
shot="$out/first-page.png"
home="$out/home.png"
connected="$out/connected.png"

fail() {
  echo "FAIL: $*" >&2
  echo "--- demo output" >&2
  cat "$out/demo.out" "$out/demo.err" >&2 || true
  exit 1
}

set +e
ZELMO_BUILD_DIR="$BUILD_DIR" ZELMO_DEMO_SKIP_BUILD=1 ZELMO_DEMO_SCREENSHOT="$shot" \
  ZELMO_DEMO_HOME_SCREENSHOT="$home" ZELMO_DEMO_CONNECTED_SCREENSHOT="$connected" \
  setsid --wait "$SOURCE_DIR/scripts/demo" --windows --headless >"$out/demo.out" 2>"$out/demo.err"
status=$?
set -e
# The whole window, from the page's own top: the app's own minimise and close buttons are in the
# picture's top right corner (a window shown from below its top shows the dark page there).
check_top() {
  local picture="$1" size bright
  size="$(identify -format '%wx%h' "$picture")"
  [ "$size" = 1200x720 ] || fail "the picture $picture is $size, not the whole 1200x720 window"
  bright="$(convert "$picture" -crop 90x35+1100+0 +repage -colorspace Gray -threshold 40% \
    -format '%[fx:round(mean*w*h)]' info:)"
  echo "$(basename "$picture"): $bright bright pixels of the window buttons at the top right"
  [ "$bright" -ge 16 ] || fail "the picture $picture does not show the page's top (no window buttons at the top right)"
}
# Checked first, whatever the run's end: a window shown from below its top also misplaces every
# click after it.
[ -s "$shot" ] && check_top "$shot"
[ "$status" = 0 ] || fail "scripts/demo --windows --headless ended with $status"
grep '^typing:' "$out/demo.err" || true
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
check_top "$home"
# The home page is another picture than the sign-in page.
difference="$(compare -metric AE "$shot" "$home" null: 2>&1 || true)"
[ "${difference%% *}" != 0 ] || fail "the home page's picture is the sign-in page's"
# Connecting and disconnecting, whenever the Windows stand-in engines are built.
if [ -e "${ZELMO_WINDOWS_DEV_BUILD_DIR:-$SOURCE_DIR/build-windows-dev}/app/bin/xray.exe" ]; then
  grep -q "^engines=windows stand-ins\$" "$out/demo.out" || fail "the stand-in engines were not used"
  grep -q "^connected_screenshot=$connected\$" "$out/demo.out" || fail "the tunnel did not come up"
  check_page "$connected"
  grep -q "^disconnected=yes\$" "$out/demo.out" || fail "the tunnel did not go down"
else
  echo "The Windows stand-in engines are not built: connecting was not tried"
fi
grep -q "^quit=yes\$" "$out/demo.out" || fail "the program did not end through the tray's Quit"
if [ -n "${ZELMO_WINDOWS_TEST_KEEP:-}" ]; then
  mkdir -p "$ZELMO_WINDOWS_TEST_KEEP" && cp "$out"/*.png "$ZELMO_WINDOWS_TEST_KEEP/"
fi
if pgrep -f "zelmo-windows-demo-" >/dev/null; then
  pgrep -af "zelmo-windows-demo-" >&2
  fail "something of the run is still running"
fi
