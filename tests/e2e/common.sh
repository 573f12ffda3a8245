# Shared by the real-window checks (sourced, not run). Expects $width and $height; makes a
# scratch folder $work that goes away on exit together with the station ($station_pid) and the
# virtual X server ($xvfb_pid), and gives fail, start_xvfb, wait_window and geometry.

work=$(mktemp -d)
xvfb_pid=""
station_pid=""
cleanup() {
  [ -n "$station_pid" ] && kill "$station_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Ends the check; what the station printed follows the reason.
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/station.log" ] && sed 's/^/station: /' "$work/station.log" >&2
  exit 1
}

# A virtual screen on a free display number (Xvfb picks it and writes it to fd 3); exports
# DISPLAY. -noreset: the server must not restart when its last client leaves (the picture
# drawer, the readiness probe), or the station may knock on a closed door.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp -noreset \
    3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -1 "$work/display")"
  # The server must answer before the station starts: a busy machine can take a moment.
  for _ in $(seq 200); do
    xdpyinfo >/dev/null 2>&1 && return 0
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.log")"
    sleep 0.05
  done
  fail "Xvfb on $DISPLAY does not answer: $(cat "$work/xvfb.log")"
}

# wait_window NAME TRIES: prints the id of the visible window with exactly that name once it
# exists, looking every 50 ms; fails when the station ends meanwhile, returns 1 after TRIES looks.
wait_window() {
  local name=$1 tries=$2 id=""
  for _ in $(seq "$tries"); do
    id=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    kill -0 "$station_pid" 2>/dev/null || fail "the station ended early"
    sleep 0.05
  done
  return 1
}

# Prints "x y w h" of a window.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print x, y, w, h}'
}
