# Shared by the real-window checks (sourced, not run). Expects $work (a scratch folder), $width,
# $height and a fail function; starts a virtual X server on a free display number, exports
# DISPLAY, and sets xvfb_pid for the caller's cleanup.
#
# -noreset: the server must not restart when its last client leaves (the picture drawer, the
# readiness probe), or the station may knock on a closed door.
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
