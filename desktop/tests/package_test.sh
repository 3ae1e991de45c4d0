#!/usr/bin/env bash
# The Debian package of the window, made from the program of this build: its control fields and files, the
# icons' sizes, the desktop entry and metadata pointing at what is installed; then the program extracted into a
# throwaway root starts under Xvfb, loads its page and stays up until stopped.
#   package_test.sh SOURCE_DIR PROGRAM
set -euo pipefail

source_dir="$1"
program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Uncompressed: a sanitizer build's program is large, and the test needs no small file.
deb="$(QV_DEB_COMPRESSION=none bash "$source_dir/scripts/package" "$program" "$work/out")"
[ -f "$deb" ] || fail "scripts/package made no package ($deb)"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorvane ] || fail "Package is '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
version="$(field Version)"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "Version is '$version'"
[ "$(basename "$deb")" = "quorvane_${version}_$(dpkg --print-architecture).deb" ] || fail "file name $(basename "$deb")"
depends="$(field Depends)"
for lib in libwebkit2gtk-4.1-0 libgtk-3-0 libc6; do
  [[ ", $depends," == *", $lib"[\ ,]* ]] || fail "Depends lacks $lib: $depends"
done
[ -n "$(field Description)" ] || fail "no Description"
[ "$(field Installed-Size)" -gt 0 ] || fail "Installed-Size is '$(field Installed-Size)'"

# Files.
id=app.quorvane.app
listing="$(dpkg-deb -c "$deb" | awk '{print $1, $NF}')"
has() { grep -qxF -e "$1" <<<"$listing" || fail "the package lacks $2"; }
has "-rwxr-xr-x ./usr/bin/quorvane" "an executable /usr/bin/quorvane"
for file in applications/$id.desktop metainfo/$id.metainfo.xml doc/quorvane/copyright doc/quorvane/changelog.gz \
  man/man1/quorvane.1.gz icons/hicolor/scalable/apps/$id.svg; do
  has "-rw-r--r-- ./usr/share/$file" "/usr/share/$file"
done
owners="$(dpkg-deb -c "$deb" | awk '{print $2}' | sort -u)"
[ "$owners" = root/root ] || fail "files owned by $owners"

root="$work/root"
dpkg-deb -x "$deb" "$root"
# Each PNG has the size of its directory (128x128@2 holds the double-density 256 x 256 image).
for entry in 32x32:32 128x128:128 128x128@2:256 512x512:512; do
  png="$root/usr/share/icons/hicolor/${entry%%:*}/apps/$id.png"
  [ -f "$png" ] || fail "no icon $png"
  size="$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print("%dx%d" % struct.unpack(">II", d[16:24]))' "$png")"
  [ "$size" = "${entry#*:}x${entry#*:}" ] || fail "$png is $size"
done
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is no SVG"

# The entry and the metadata name what the package installs.
entry="$root/usr/share/applications/$id.desktop"
grep -qx "Exec=quorvane" "$entry" || fail "the desktop entry does not start quorvane"
grep -qx "Icon=$id" "$entry" || fail "the desktop entry's icon is not $id"
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
grep -q "<id>$id</id>" "$metainfo" || fail "the metadata's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metadata's launchable"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata's release is not $version"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate --no-hints "$entry"; fi
if command -v appstreamcli >/dev/null; then appstreamcli validate-tree --no-net --no-color "$root" >/dev/null; fi

# The installed program runs.
installed="$root/usr/bin/quorvane"
"$installed" --help | grep -q '^Usage: quorvane' || fail "quorvane --help"

# ... and opens its window: under Xvfb with a throwaway home, against a loopback port where no server listens.
home="$work/home"
mkdir -p "$home/data" "$home/config" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
log="$work/quorvane.log"
set +e
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/runtime" QUORVANE_TIMING=1 NO_AT_BRIDGE=1 \
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    program="$1" data="$2" log="$3"
    "$program" --server http://127.0.0.1:9/server/ --data-dir "$data" --key-store file >"$log" 2>&1 &
    pid=$!
    # The page made its first call to the program: the window is up with the embedded page loaded.
    for _ in $(seq 1 240); do
      grep -q "quorvane-timing first-call" "$log" && break
      kill -0 "$pid" 2>/dev/null || { wait "$pid"; echo "quorvane stopped with status $? before its page ran"; exit 1; }
      sleep 0.5
    done
    grep -q "quorvane-timing first-call" "$log" || { kill "$pid"; echo "the page made no call in 120 s"; exit 1; }
    # It stays up.
    sleep 3
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; echo "quorvane stopped with status $? after start"; exit 1; }
    kill -TERM "$pid"
    wait "$pid"
    exit 0
  ' _ "$installed" "$home/quorvane" "$log"
status=$?
set -e
if [ "$status" -ne 0 ]; then
  echo "--- the program's output:" >&2
  cat "$log" >&2
  fail "the installed program did not start and stay up"
fi
echo "ok: $(basename "$deb") ($depends)"
