#!/usr/bin/env bash
# scripts/demo --headless on the build as it is: the screenshot exists and shows a page (not one
# flat colour), and nothing the demo started is left: no process of its session, no listening
# port of its local service, no temporary folder.
set -euo pipefail
BUILD_DIR="$1"
SOURCE_DIR="$2"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
shot="$out/first-page.png"

fail() {
  echo "FAIL: $*" >&2
  echo "--- demo output" >&2
  cat "$out/demo.out" "$out/demo.err" >&2 || true
  exit 1
}

# A session of its own: everything the demo starts belongs to it unless it leaves it on purpose.
set +e
ZELMO_BUILD_DIR="$BUILD_DIR" ZELMO_DEMO_SKIP_BUILD=1 ZELMO_DEMO_SCREENSHOT="$shot" \
  setsid --wait "$SOURCE_DIR/scripts/demo" --headless >"$out/demo.out" 2>"$out/demo.err" &
demo=$!
wait "$demo"
status=$?
set -e
[ "$status" = 0 ] || fail "scripts/demo --headless ended with $status"

grep -q "^screenshot=$shot\$" "$out/demo.out" || fail "no screenshot path printed"
[ -s "$shot" ] || fail "no screenshot at $shot"
size="$(identify -format '%wx%h' "$shot")"
[ "$size" = "1200x720" ] || fail "the screenshot is $size, not the window's 1200x720"
colours="$(convert "$shot" -format '%k' info:)"
[ "$colours" -gt 16 ] || fail "the screenshot is nearly blank ($colours colours)"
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
echo "demo headless: 1 passed, 0 failed"
