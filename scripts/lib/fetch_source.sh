# Sourced by scripts/windows-sdk (and its test): fetch_source, with WORK (the work folder), SDK
# (the SDK folder, for its VERSIONS file) and a step function (a progress line) set by the caller.

# Fetches and unpacks a Debian source package (with Debian's patches) once and prints its folder.
# The archives may list a version whose files they no longer serve (a security update whose .dsc
# is gone), so every version of the wanted series is tried, newest first, until one unpacks with
# the file that shows a whole source tree ($3). The version taken is kept in the SDK's VERSIONS.
fetch_source() {
  local package=$1 series=$2 marker=$3 dir version tried=()
  if [ -f "$WORK/src-$package/.unpacked" ]; then
    dir="$(find "$WORK/src-$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
    if [ -n "$dir" ] && [ -f "$dir/$marker" ]; then
      echo "$dir"
      return 0
    fi
  fi
  local versions
  versions="$(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' |
    awk -v s="$series" '{ v = $0; sub(/^[0-9]+:/, "", v) }
      index(v, s) == 1 && (length(v) == length(s) || substr(v, length(s) + 1, 1) ~ /[.+~-]/)' |
    sort -u -r -V)"
  for version in $versions; do
    tried+=("$version")
    rm -rf "$WORK/src-$package"
    mkdir -p "$WORK/src-$package"
    step "fetching the source of $package $version" >&2
    if (cd "$WORK/src-$package" && apt-get source -qq "$package=$version" >"$WORK/src-$package.log" 2>&1); then
      dir="$(find "$WORK/src-$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
      if [ -n "$dir" ] && [ -f "$dir/$marker" ]; then
        touch "$WORK/src-$package/.unpacked"
        mkdir -p "$SDK"
        { grep -v "^$package " "$SDK/VERSIONS" 2>/dev/null || true; echo "$package $version"; } >"$SDK/VERSIONS.new"
        mv "$SDK/VERSIONS.new" "$SDK/VERSIONS"
        echo "$dir"
        return 0
      fi
    fi
    step "the source of $package $version could not be fetched (log: $WORK/src-$package.log)" >&2
  done
  rm -rf "$WORK/src-$package"
  if [ ${#tried[@]} -eq 0 ]; then
    echo "windows-sdk: the archives list no source of $package $series (apt-cache showsrc $package)." >&2
  else
    echo "windows-sdk: no source of $package $series could be fetched; tried ${tried[*]}." >&2
  fi
  return 1
}
