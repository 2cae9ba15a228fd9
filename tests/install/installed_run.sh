#!/usr/bin/env bash
# make install into a temporary prefix, and the installed korvax run as a
# user runs it: from an empty folder, with HOME and the XDG folders in another
# one. It runs the whole intro, headless with answers on standard input, and
# writes only in its per-user folder; so it does again once the prefix is moved.
#
#   installed_run.sh BUILD_DIR
set -euo pipefail
build="$1"
source "$(dirname "$0")/common.sh"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"

prefix="$work/prefix"
make -s -C "$source_dir" install BUILD="$build" PREFIX="$prefix" >/dev/null

programs=(korvax mod2dsmf dsmf-play png2pcx korvax-obj2object korvax-object-preview)
expected=(share/man/man6/korvax.6.gz share/applications/korvax.desktop share/metainfo/org.example.korvax.metainfo.xml
  share/doc/korvax/LICENSE share/doc/korvax/copyright share/doc/korvax/clean-8x8.txt
  share/doc/korvax/terminus-font.txt share/doc/korvax/cli11.txt share/doc/korvax/changelog.gz
  lib/korvax/modules/korvax-png.so lib/korvax/modules/korvax-video.so lib/korvax/modules/korvax-window.so)
for program in "${programs[@]}"; do
  expected+=("bin/$program")
  [ "$program" = korvax ] || expected+=("share/man/man1/$program.1.gz")
done
for n in 1 2 3 4 5; do expected+=(share/korvax/KORVAX.00$n); done
for size in 32 48 64 128; do expected+=(share/icons/hicolor/${size}x$size/apps/korvax.png); done
for file in "${expected[@]}"; do [ -f "$prefix/$file" ] || fail "the install lacks $file"; done
[ "$(find "$prefix" -type f | wc -l)" = "${#expected[@]}" ] || fail "the install holds other files: $(find "$prefix" -type f)"
for n in 1 2 3 4 5; do
  cmp -s "$build/data/KORVAX.00$n" "$prefix/share/korvax/KORVAX.00$n" || fail "KORVAX.00$n is not the one built"
done
for size in 32 48 64 128; do
  file -b "$prefix/share/icons/hicolor/${size}x$size/apps/korvax.png" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" ||
    fail "the $size x $size icon is not such a PNG"
done
cmp -s "$prefix/share/doc/korvax/LICENSE" "$(dirname "$0")/../../LICENSE" || fail "the licence is not the project's"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$prefix/share/applications/korvax.desktop"; fi
# The programs installed stripped; the build keeps its own copies whole, debug information and all.
for installed in "${programs[@]/#/bin/}" lib/korvax/modules/korvax-{png,video,window}.so; do
  file -b "$prefix/$installed" | grep -q ', stripped$' ||
    fail "$installed is installed unstripped: $(file -b "$prefix/$installed")"
done
file -b "$build/korvax" | grep -q 'not stripped' || fail "the build's korvax was stripped"
for page in "$prefix"/share/man/man*/*.gz "$prefix/share/doc/korvax/changelog.gz"; do
  gzip -t "$page" || fail "$page is not compressed"
done

# DESTDIR puts the same files under it, the prefix as given.
make -s -C "$source_dir" install BUILD="$build" PREFIX=/usr/local DESTDIR="$work/stage" >/dev/null
[ -x "$work/stage/usr/local/bin/korvax" ] && [ -f "$work/stage/usr/local/share/korvax/KORVAX.001" ] ||
  fail "DESTDIR is not honoured"

mkdir "$work/start" "$work/home"
prefix_before="$work/prefix.state"
tree_state "$prefix" >"$prefix_before"
tree_state "$work/start" >"$work/start.state"

# The whole intro without sound: only the per-user folder is written, and it holds the installed data.
run_korvax "$prefix/bin/korvax" "$work/start" "$work/home" '0\n'
expect_run 0
[ "$(tail -n 1 "$work/run.out")" = "$end_text_line" ] || fail "the run did not reach the end text"
same_tree "the prefix" "$prefix_before" "$prefix"
same_tree "the start folder" "$work/start.state" "$work/start"
user="$work/home/data/korvax"
[ "$(cd "$work/home" && find . | LC_ALL=C sort | tr '\n' ' ')" = \
  ". ./data ./data/korvax ./data/korvax/KORVAX.001 ./data/korvax/KORVAX.002 ./data/korvax/KORVAX.003 ./data/korvax/KORVAX.004 ./data/korvax/KORVAX.005 " ] ||
  fail "the home holds more or less than the per-user folder: $(cd "$work/home" && find .)"
for n in 1 2 3 4 5; do cmp -s "$prefix/share/korvax/KORVAX.00$n" "$user/KORVAX.00$n" || fail "KORVAX.00$n not copied"; done

# A sound setup that fails leaves its SOUND.CFG in the run's own layer, gone with the run; with
# --dir-writes, where the program wrote it: in the per-user folder.
run_korvax "$prefix/bin/korvax" "$work/start" "$work/home" '3\n0\n2\n1\n7\n'
expect_run 1
grep -q "Error Initializing the Sound System." "$work/run.out" || fail "the wrong port was not refused"
[ ! -e "$user/SOUND.CFG" ] || fail "a run without --dir-writes left SOUND.CFG in the per-user folder"
run_korvax "$prefix/bin/korvax" "$work/start" "$work/home" '3\n0\n2\n1\n7\n' --dir-writes
expect_run 1
[ -f "$user/SOUND.CFG" ] || fail "SOUND.CFG is not in the per-user folder"
rm "$user/SOUND.CFG"
same_tree "the prefix" "$prefix_before" "$prefix"
same_tree "the start folder" "$work/start.state" "$work/start"

# Thirty whole runs at once on the one per-user folder, as windows opened together or a script
# rendering in parallel do: every one ends as the program does, with the same frames.
xdg=(XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache" XDG_STATE_HOME="$work/home/state"
  XDG_DATA_HOME="$work/home/data")
mkdir "$work/parallel"
for n in $(seq 1 30); do
  (cd "$work/start" && printf '0\n' | env -i PATH=/usr/bin:/bin HOME="$work/home" "${xdg[@]}" "$prefix/bin/korvax" \
    --headless --frame-log "$work/parallel/$n.log" >/dev/null 2>"$work/parallel/$n.err"
    echo $? >"$work/parallel/$n.status") &
done
wait
for n in $(seq 1 30); do
  [ "$(cat "$work/parallel/$n.status")" = 0 ] || fail "parallel run $n ended with $(cat "$work/parallel/$n.status"): $(cat "$work/parallel/$n.err")"
  [ ! -s "$work/parallel/$n.err" ] || fail "parallel run $n said: $(cat "$work/parallel/$n.err")"
  cmp -s "$work/parallel/1.log" "$work/parallel/$n.log" || fail "parallel run $n showed other frames than run 1"
done
[ "$(wc -l <"$work/parallel/1.log")" -gt 1000 ] || fail "the parallel runs logged too few frames"
[ "$(ls "$user" | tr '\n' ' ')" = "KORVAX.001 KORVAX.002 KORVAX.003 KORVAX.004 KORVAX.005 " ] ||
  fail "the parallel runs left more in the per-user folder: $(ls "$user")"

# The prefix moved after the install, another user with the default data folder, and the Sound Blaster 16.
mv "$prefix" "$work/moved"
mkdir "$work/start2" "$work/home2"
tree_state "$work/moved" >"$work/moved.state"
KORVAX_DEFAULT_XDG=1 run_korvax "$work/moved/bin/korvax" "$work/start2" "$work/home2" '3\n1\n2\n1\n7\n' --keys 20:space,30:esc \
  --screenshot "10:$work/moved.png"
expect_run 0
[ "$(tail -n 1 "$work/run.out")" = "$end_text_line" ] || fail "the run from the moved prefix did not reach the end text"
same_tree "the moved prefix" "$work/moved.state" "$work/moved"
file -b "$work/moved.png" | grep -q "PNG image data" || fail "the moved prefix's PNG writer saved no screenshot"
[ -z "$(ls -A "$work/start2")" ] || fail "the start folder was written: $(ls -A "$work/start2")"
for n in 1 2 3 4 5; do
  cmp -s "$work/moved/share/korvax/KORVAX.00$n" "$work/home2/.local/share/korvax/KORVAX.00$n" ||
    fail "KORVAX.00$n not in ~/.local/share/korvax"
done

# Started in a folder that holds the data files, korvax plays them there and leaves the home alone.
mkdir "$work/own" "$work/home3"
cp "$build"/data/KORVAX.00? "$work/own/"
run_korvax "$work/moved/bin/korvax" "$work/own" "$work/home3" '0\n'
expect_run 0
[ -z "$(ls -A "$work/home3")" ] || fail "a run in the data's own folder wrote into the home"

# A korvax without installed data says where it looked, and writes nothing.
mkdir -p "$work/bare/bin" "$work/home4"
cp "$work/moved/bin/korvax" "$work/bare/bin/"
run_korvax "$work/bare/bin/korvax" "$work/start2" "$work/home4" '0\n'
expect_run 1
grep -qF "nor installed in $work/bare/share/korvax" "$work/run.err" || fail "no word of where it looked: $(cat "$work/run.err")"
[ -z "$(ls -A "$work/home4")" ] || fail "a run without data wrote into the home"

# A korvax without its modules runs without pictures, and fails a screenshot asked for, saying why.
mkdir -p "$work/bare/share" && cp -r "$work/moved/share/korvax" "$work/bare/share/"
run_korvax "$work/bare/bin/korvax" "$work/start2" "$work/home4" '0\n' --keys 5:esc,7:esc --screenshot "3:$work/bare.png"
expect_run 74
grep -qF "the PNG writer cannot be loaded" "$work/run.err" || fail "no word of the missing module: $(cat "$work/run.err")"
[ ! -e "$work/bare.png" ] || fail "a screenshot was saved without the PNG writer"
echo "the installed korvax runs from any folder and writes only its per-user folder"
