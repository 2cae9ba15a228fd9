#!/usr/bin/env bash
# korvax itself needs none of the libraries that only pictures, videos and
# the window use: those are its modules' (korvax-png.so, korvax-video.so,
# korvax-window.so), loaded when a run first needs one, so that a run
# without them starts without loading the libraries.
#
#   startup_libraries.sh KORVAX
set -euo pipefail
korvax="$1"
needed=$(readelf -d "$korvax" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || { echo "FAIL: readelf found no libraries korvax needs" >&2; exit 1; }
if grep -E '^lib(png|z|SDL2|X11|av[a-z]+|sw[a-z]+)[-.]' <<<"$needed"; then
  echo "FAIL: korvax itself needs the libraries above, which only its modules should" >&2
  exit 1
fi
for module in png video window; do
  [ -f "$(dirname "$korvax")/korvax-$module.so" ] || { echo "FAIL: no korvax-$module.so beside korvax" >&2; exit 1; }
done
