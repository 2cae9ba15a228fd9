# Shared by the install tests: a temporary work folder, failures, the state
# of a folder tree, and a run of an installed korvax as a user starts it.

work=$(mktemp -d)
cleanup_steps=()
cleanup() {
  local step
  for step in "${cleanup_steps[@]}"; do eval "$step" || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Every entry under a folder with its type and mode, then every file's hash.
tree_state() {
  (cd "$1" && find . -printf '%y %m %p\n' | LC_ALL=C sort && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
}

# same_tree NAME BEFORE_FILE FOLDER: the folder is as it was, file by file and hash by hash.
same_tree() {
  if ! diff "$2" <(tree_state "$3") >"$work/tree.diff"; then
    sed 's/^/    /' "$work/tree.diff" >&2
    fail "$1 changed: $3"
  fi
}

# run_korvax KORVAX START HOME INPUT [ARGS...]: korvax started in START with
# nothing of this environment but PATH, HOME and the XDG folders in HOME
# (XDG_DATA_HOME left unset when HOME/data does not exist yet and
# KORVAX_DEFAULT_XDG is set); stdout, stderr and the status into $work/run.*.
run_korvax() {
  local korvax="$1" start="$2" home="$3" input="$4"
  shift 4
  local xdg=(XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state")
  [ -n "${KORVAX_DEFAULT_XDG:-}" ] || xdg+=(XDG_DATA_HOME="$home/data")
  local status=0
  (cd "$start" && printf "$input" | env -i PATH=/usr/bin:/bin HOME="$home" "${xdg[@]}" "$korvax" --headless "$@" \
    >"$work/run.out" 2>"$work/run.err") || status=$?
  echo "$status" >"$work/run.status"
}

# expect_run STATUS: the last run ended with STATUS and said nothing on stderr.
expect_run() {
  local status
  status=$(cat "$work/run.status")
  if [ "$status" != "$1" ] || { [ "$1" = 0 ] && [ -s "$work/run.err" ]; }; then
    sed 's/^/    /' "$work/run.err" >&2
    fail "korvax ended with status $status, not $1"
  fi
}

end_text_line="Read the .nfo for more info!"
