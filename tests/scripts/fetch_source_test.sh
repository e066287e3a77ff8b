#!/usr/bin/env bash
# The Windows SDK's source fetch against stand-in apt-cache and apt-get: the versions an archive
# lists but no longer serves are passed over, a fetch that unpacks no source tree does not count,
# and when nothing of the series can be had the failure names the package.
#
# Usage: fetch_source_test.sh SOURCE_DIR
set -uo pipefail
SOURCE_DIR="$(cd "${1:-$(dirname "$0")/../..}" && pwd)"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT

# The stand-ins: apt-cache lists $FAKE_VERSIONS; apt-get source PACKAGE=VERSION logs the call and
# fails for the versions of $FAKE_MISSING, unpacks a folder without the marker for $FAKE_EMPTY,
# and otherwise unpacks PACKAGE-VERSION/ with a Configure and a CMakeLists.txt.
mkdir -p "$TMP/bin"
cat >"$TMP/bin/apt-cache" <<'EOF'
#!/usr/bin/env bash
[ "$1" = showsrc ] || exit 100
for v in $FAKE_VERSIONS; do printf 'Package: %s\nVersion: %s\n\n' "$2" "$v"; done
EOF
cat >"$TMP/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
[ "$1" = source ] || exit 100
shift
[ "$1" = -qq ] && shift
echo "$1" >>"$FAKE_LOG"
version="${1#*=}"
for v in $FAKE_MISSING; do
  [ "$v" = "$version" ] && { echo "E: Failed to fetch $1.dsc  404  Not Found" >&2; exit 100; }
done
mkdir -p "pkg-$version"
for v in $FAKE_EMPTY; do [ "$v" = "$version" ] && exit 0; done
touch "pkg-$version/Configure" "pkg-$version/CMakeLists.txt"
EOF
chmod +x "$TMP/bin/apt-cache" "$TMP/bin/apt-get"
export PATH="$TMP/bin:$PATH"

step() { :; }
# shellcheck source=../../scripts/lib/fetch_source.sh
source "$SOURCE_DIR/scripts/lib/fetch_source.sh"

passed=0
failed=0
check() {
  if [ "$2" = "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s\n  expected: %s\n  got:      %s\n' "$1" "$2" "$3" >&2
  fi
}

# One case: NAME SERIES VERSIONS MISSING EMPTY -> folder (basename or "none"), the versions
# asked for in order, and the line that names the failure ("" on success).
run_case() {
  local name=$1 series=$2 expected_dir=$3 expected_calls=$4 expected_error=$5
  export FAKE_VERSIONS=$6 FAKE_MISSING=$7 FAKE_EMPTY=$8
  export FAKE_LOG="$TMP/calls" WORK="$TMP/work-$RANDOM" SDK="$TMP/sdk-$RANDOM"
  : >"$FAKE_LOG"
  mkdir -p "$WORK" "$SDK"
  local dir status
  dir="$(fetch_source openssl "$series" Configure 2>"$TMP/stderr")"
  status=$?
  local got_dir=none
  [ "$status" = 0 ] && got_dir="$(basename "$dir")"
  check "$name: folder" "$expected_dir" "$got_dir"
  check "$name: versions asked for" "$expected_calls" "$(sed 's/^openssl=//' "$FAKE_LOG" | paste -sd ' ')"
  check "$name: failure" "$expected_error" "$(grep '^windows-sdk:' "$TMP/stderr")"
  if [ "$status" = 0 ]; then
    check "$name: version kept" "openssl ${got_dir#pkg-}" "$(cat "$SDK/VERSIONS")"
  else
    check "$name: nothing left unpacked" "" "$(find "$WORK" -mindepth 1 -type d)"
  fi
}

#        name                                series  folder            asked for                  failure
run_case 'the newest serves'                 3.0     pkg-3.0.22-1      '3.0.22-1'                 '' \
  '3.0.17-1 3.0.22-1 3.0.20-1' '' ''
run_case 'the newest .dsc is gone'           3.0     pkg-3.0.20-1      '3.0.22-1 3.0.20-1'        '' \
  '3.0.17-1 3.0.22-1 3.0.20-1' '3.0.22-1' ''
run_case 'a fetch unpacked no source tree'   3.0     pkg-3.0.17-1      '3.0.22-1 3.0.20-1 3.0.17-1' '' \
  '3.0.17-1 3.0.22-1 3.0.20-1' '3.0.22-1' '3.0.20-1'
run_case 'another series is never taken'     3.0     pkg-3.0.2-1       '3.0.2-1'                  '' \
  '3.01.1-1 3.1.0-1 3.0.2-1 1:3.2.0-1' '' ''
run_case 'an epoch is read past'             1.7     pkg-1:1.7.3-1     '1:1.7.3-1'                '' \
  '1:1.7.3-1 1:1.8.0-1' '' ''
run_case 'none can be fetched'               3.0     none              '3.0.22-1 3.0.20-1'        \
  'windows-sdk: no source of openssl 3.0 could be fetched; tried 3.0.22-1 3.0.20-1.' \
  '3.0.22-1 3.0.20-1' '3.0.22-1 3.0.20-1' ''
run_case 'the series is not listed'          3.0     none              ''                         \
  'windows-sdk: the archives list no source of openssl 3.0 (apt-cache showsrc openssl).' \
  '1.1.1w-0 3.1.0-1' '' ''

# A source unpacked by an earlier run is taken as it is, without asking the archive again.
export FAKE_VERSIONS='3.0.22-1' FAKE_MISSING='' FAKE_EMPTY='' FAKE_LOG="$TMP/calls" WORK="$TMP/work-again" SDK="$TMP/sdk-again"
mkdir -p "$WORK" "$SDK"
first="$(fetch_source openssl 3.0 Configure 2>/dev/null)"
: >"$FAKE_LOG"
again="$(fetch_source openssl 3.0 Configure 2>/dev/null)"
check 'a second fetch: same folder' "$first" "$again"
check 'a second fetch: no archive call' '' "$(cat "$FAKE_LOG")"

echo "fetch_source: $passed passed, $failed failed"
[ "$failed" = 0 ]
