#!/usr/bin/env bash
# The Windows program under Wine, through scripts/demo --windows --headless on its development form
# (dist-dev/, made by scripts/build-windows --development) as it is:
# the window appears at the app's first frame, the sign-in page's picture is a page (many
# colours, neither black nor blank) shown whole, from its own top, the demo user signs in on the
# keyboard (each field read back before Enter) and the home page loads; with the Windows stand-in
# engines built, the card's button connects (the card says Protected, both engines run, the
# readiness probe crossed sing-box and the VLESS server), is closed to the notification area with
# the app's own close button and opened from the tray menu's Open, then minimised with the app's
# own button and restored as the taskbar does, each time showing the current connected dashboard
# again (a page from its top, the card's Protected, close to the connected picture and far from a
# black or blank frame, its session clock moved on from the picture before), and disconnects (the
# card says so again, no engine is left); the tray menu's Quit ends the program with 0; and
# nothing of the run is left: no Wine process of its prefix, no local service.
set -euo pipefail
BUILD_DIR="$1"
SOURCE_DIR="$2"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
shot="$out/first-page.png"
home="$out/home.png"
connected="$out/connected.png"
reopened="$out/reopened.png"
restored="$out/restored.png"

fail() {
  echo "FAIL: $*" >&2
  echo "--- demo output" >&2
  cat "$out/demo.out" "$out/demo.err" >&2 || true
  exit 1
}

set +e
ZELMO_BUILD_DIR="$BUILD_DIR" ZELMO_DEMO_SKIP_BUILD=1 ZELMO_DEMO_SCREENSHOT="$shot" \
  ZELMO_DEMO_HOME_SCREENSHOT="$home" ZELMO_DEMO_CONNECTED_SCREENSHOT="$connected" \
  ZELMO_DEMO_REOPENED_SCREENSHOT="$reopened" ZELMO_DEMO_RESTORED_SCREENSHOT="$restored" \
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
  # The connected dashboard again after each road back: a page from its top, the card's green
  # Protected under the country, and the connected picture but for what moves (the map's pulse,
  # the session's clock and traffic), while a black or blank frame differs from it in most pixels;
  # and the current one: its session clock has moved on from the picture taken just before the
  # window went out of sight (the road waits for that).
  protected_pixels() {
    convert "$1" -crop 80x20+300+84 +repage -fx 'g > r + 0.15 && g > b + 0.05 ? 1 : 0' \
      -format '%[fx:round(mean*w*h)]' info:
  }
  # differing_share A B: the share of pixels of A that differ from B's by more than a few levels.
  differing_share() {
    local count
    count="$(compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1 || true)"
    awk -v c="${count%% *}" 'BEGIN { printf "%.4f", c / (1200 * 720) }'
  }
  # The view's black and the window's own background, which show where the app draws nothing.
  mkdir "$out/frames"
  convert -size 1200x720 xc:black "$out/frames/black.png"
  convert -size 1200x720 "xc:rgb(10,10,11)" "$out/frames/blank.png"
  for name in reopened restored; do
    picture="$out/$name.png"
    grep -q "^${name}_screenshot=$picture\$" "$out/demo.out" || fail "the window was not photographed once $name"
    check_page "$picture"
    check_top "$picture"
    green="$(protected_pixels "$picture")"
    [ "$green" -gt 40 ] || fail "the $name picture does not show the card's Protected ($green green pixels)"
    from_connected="$(differing_share "$picture" "$connected")"
    from_black="$(differing_share "$picture" "$out/frames/black.png")"
    from_blank="$(differing_share "$picture" "$out/frames/blank.png")"
    echo "$name.png: $green green pixels of Protected; differs from the connected picture in $from_connected of its pixels, from a black frame in $from_black, from a blank one in $from_blank"
    awk -v c="$from_connected" -v k="$from_black" -v b="$from_blank" 'BEGIN { exit !(c < 0.05 && k > 0.8 && b > 0.5) }' ||
      fail "the $name picture is not the connected dashboard"
    before="$out/$name-before.png"
    grep -q "^${name}_before_screenshot=$before\$" "$out/demo.out" || fail "the window was not photographed before $name"
    convert "$before" -crop 100x24+250+488 +repage "$out/frames/$name-clock-before.png"
    convert "$picture" -crop 100x24+250+488 +repage "$out/frames/$name-clock.png"
    clock_moved="$(compare -metric AE -fuzz 10% "$out/frames/$name-clock-before.png" "$out/frames/$name-clock.png" null: 2>&1 || true)"
    echo "$name.png: ${clock_moved%% *} pixels of the session's clock differ from the picture before"
    [ "${clock_moved%% *}" -gt 0 ] || fail "the $name picture shows the session's clock as it was before (an old page)"
  done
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
