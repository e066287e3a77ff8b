#!/usr/bin/env bash
# scripts/demo --headless on the build as it is: it signs in, connects and disconnects through the
# window; both screenshots exist and show a page (not one flat colour), the connected home page is
# another picture than the first page, and nothing the demo started is left: no process of its
# session (no engine, no local service), no listening port of its local service, nothing on the
# tunnel's ports, no temporary folder.
set -euo pipefail
BUILD_DIR="$1"
SOURCE_DIR="$2"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
shot="$out/first-page.png"
connected="$out/connected-home.png"

fail() {
  echo "FAIL: $*" >&2
  echo "--- demo output" >&2
  cat "$out/demo.out" "$out/demo.err" >&2 || true
  exit 1
}

# A session of its own: everything the demo starts belongs to it unless it leaves it on purpose.
set +e
ZELMO_BUILD_DIR="$BUILD_DIR" ZELMO_DEMO_SKIP_BUILD=1 ZELMO_DEMO_SCREENSHOT="$shot" \
  ZELMO_DEMO_CONNECTED_SCREENSHOT="$connected" setsid --wait "$SOURCE_DIR/scripts/demo" --headless >"$out/demo.out" 2>"$out/demo.err" &
demo=$!
wait "$demo"
status=$?
set -e
[ "$status" = 0 ] || fail "scripts/demo --headless ended with $status"

check_picture() {
  local picture="$1" size colours
  [ -s "$picture" ] || fail "no screenshot at $picture"
  size="$(identify -format '%wx%h' "$picture")"
  [ "$size" = "1200x720" ] || fail "the screenshot $picture is $size, not the window's 1200x720"
  colours="$(convert "$picture" -format '%k' info:)"
  [ "$colours" -gt 16 ] || fail "the screenshot $picture is nearly blank ($colours colours)"
}
grep -q "^screenshot=$shot\$" "$out/demo.out" || fail "no screenshot path printed"
grep -q "^connected_screenshot=$connected\$" "$out/demo.out" || fail "no connected screenshot path printed"
check_picture "$shot"
check_picture "$connected"
# Pixels that differ between the two pages (compare answers 1 when there are any).
changed="$(compare -metric AE "$shot" "$connected" null: 2>&1 || true)"
[ "${changed%% *}" -gt 10000 ] 2>/dev/null || fail "the connected home page looks like the first page ($changed pixels differ)"
grep -q '^  demo account e-mail: ' "$out/demo.out" || fail "no demo e-mail printed"
grep -q '^  demo account password: ' "$out/demo.out" || fail "no demo password printed"

work="$(sed -n 's/^work_folder=//p' "$out/demo.out")"
[ -n "$work" ] && [ ! -e "$work" ] || fail "the temporary folder $work is still there"
port="$(sed -n 's/^service_url=https:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out/demo.out")"
[ -n "$port" ] || fail "no service port printed"
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  fail "port $port still accepts connections"
fi
# xvfb-run ends its display server without waiting for it; it may take a moment to go. An ended
# process that its new parent has not collected yet (state Z) is not running.
left_running() { ps -eo sid=,stat=,pid=,args= | awk -v sid="$demo" '$1 == sid && $2 !~ /^Z/'; }
for _ in $(seq 100); do
  [ -z "$(left_running)" ] && break
  sleep 0.1
done
left="$(left_running)"
[ -z "$left" ] || fail "processes left running: $left"
for tunnel_port in 2080 2081 9090; do
  if (exec 3<>"/dev/tcp/127.0.0.1/$tunnel_port") 2>/dev/null; then
    fail "the tunnel's port $tunnel_port still accepts connections"
  fi
done
echo "demo headless: 1 passed, 0 failed"
