#!/usr/bin/env bash
# The Debian package that `make package` builds: its name, version, runtime
# dependencies and files, lintian's checks with no error or warning, and
# its AppStream metadata valid; installed with dpkg (into a root of its own,
# so that the test leaves the machine as it was), its korvax runs the whole
# intro from any folder. With KORVAX_TEST_SYSTEM_PACKAGE=1, as root on a
# machine without a korvax package, it is also installed for real with
# apt-get, run, and removed again.
#
#   package.sh BUILD_DIR VERSION
set -euo pipefail
build="$1"
version="$2"
source "$(dirname "$0")/common.sh"
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "no $tool to build and install a Debian package with"; exit 77; }
done

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=("$work"/package/korvax_"$version"_*.deb)
[ -f "${deb[0]}" ] || fail "no korvax_${version}_*.deb was built: $(ls "$work/package")"
deb="${deb[0]}"

[ "$(dpkg-deb -f "$deb" Package)" = korvax ] || fail "the package is not named korvax"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16 libimagequant0; do
  sed 's/, /\n/g' <<<"$depends" | awk '{print $1}' | grep -qxF "$library" ||
    fail "the package does not depend on $library: $depends"
done
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for file in ./usr/bin/korvax ./usr/bin/mod2dsmf ./usr/bin/dsmf-play ./usr/bin/png2pcx ./usr/bin/korvax-obj2object \
  ./usr/bin/korvax-object-preview ./usr/share/korvax/KORVAX.00{1,2,3,4,5} ./usr/share/man/man6/korvax.6.gz \
  ./usr/share/man/man1/{mod2dsmf,dsmf-play,png2pcx,korvax-obj2object,korvax-object-preview}.1.gz \
  ./usr/share/applications/korvax.desktop ./usr/share/icons/hicolor/48x48/apps/korvax.png \
  ./usr/share/metainfo/org.example.korvax.metainfo.xml \
  ./usr/share/doc/korvax/LICENSE ./usr/share/doc/korvax/copyright ./usr/share/doc/korvax/changelog.gz \
  ./usr/lib/korvax/modules/korvax-{png,video,window}.so; do
  grep -qxF "$file" "$work/contents" || fail "the package lacks $file"
done

for tool in lintian appstreamcli; do
  command -v "$tool" >/dev/null || { echo "no $tool to check the package with"; exit 77; }
done
# Run as root, lintian says it would rather not: that line is no finding.
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian finds errors or warnings in the package"; }
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
appstreamcli validate --no-net "$work/unpacked/usr/share/metainfo/org.example.korvax.metainfo.xml" \
  >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log" >&2; fail "appstreamcli finds the metadata invalid"; }

# Every dependency is one this machine has: apt would install the package alone.
if command -v apt-get >/dev/null; then
  apt-get install -s "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get cannot install the package"; }
  others=$(grep '^Inst ' "$work/apt.log" | grep -v '^Inst korvax ' || true)
  [ -z "$others" ] || fail "installing the package needs more than this machine has: $others"
fi

# dpkg -i into a root of its own: the dependencies are this machine's, checked above.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-not-root --force-depends --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
mkdir "$work/start" "$work/home"
tree_state "$root/usr" >"$work/usr.state"
run_korvax "$root/usr/bin/korvax" "$work/start" "$work/home" '0\n'
expect_run 0
[ "$(tail -n 1 "$work/run.out")" = "$end_text_line" ] || fail "the packaged korvax did not reach the end text"
same_tree "the installed package" "$work/usr.state" "$root/usr"
[ -z "$(ls -A "$work/start")" ] || fail "the start folder was written"
[ -f "$work/home/data/korvax/KORVAX.003" ] || fail "the per-user folder has no data"

if [ "${KORVAX_TEST_SYSTEM_PACKAGE:-}" = 1 ] && [ "$(id -u)" = 0 ]; then
  if dpkg-query -W -f='${Status}' korvax 2>/dev/null | grep -q 'install ok installed'; then
    echo "a korvax package is installed already: the system install is not tried"
  else
    cleanup_steps+=("dpkg --purge korvax >/dev/null 2>&1")
    apt-get install -y -q -o DPkg::Lock::Timeout=300 "$deb" >"$work/apt-install.log" 2>&1 ||
      { cat "$work/apt-install.log" >&2; fail "apt-get install of the package failed"; }
    mkdir "$work/start2" "$work/home2"
    tree_state /usr/share/korvax >"$work/system.state"
    run_korvax /usr/bin/korvax "$work/start2" "$work/home2" '0\n'
    expect_run 0
    [ "$(tail -n 1 "$work/run.out")" = "$end_text_line" ] || fail "the system's korvax did not reach the end text"
    same_tree "the installed data" "$work/system.state" /usr/share/korvax
    [ -z "$(ls -A "$work/start2")" ] || fail "the start folder was written"
    dpkg --purge korvax >/dev/null
    echo "installed with apt-get, run from an empty folder, and removed"
  fi
fi
echo "the package builds, installs and runs the intro from any folder"
