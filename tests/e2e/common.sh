# Shared by the real-window checks (sourced, not run). Expects $width and $height; makes a
# scratch folder $work that goes away on exit together with the station ($station_pid), the
# window manager ($wm_pid) and the virtual X server ($xvfb_pid), and gives fail, start_xvfb (which
# also starts the window manager named by E2E_WM, e.g. openbox; none when empty), wait_window,
# geometry, and the stacking probes window_at, transient_for and wm_state.

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
station_pid=""
wm=${E2E_WM:-}
cleanup() {
  [ -n "$station_pid" ] && kill "$station_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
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
  local up=""
  for _ in $(seq 200); do
    xdpyinfo >/dev/null 2>&1 && { up=1; break; }
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.log")"
    sleep 0.05
  done
  [ -n "$up" ] || fail "Xvfb on $DISPLAY does not answer: $(cat "$work/xvfb.log")"
  [ -z "$wm" ] || start_wm
}

# The window manager a lab PC has; it is ready once it announces itself on the root window.
start_wm() {
  case $wm in
    openbox) openbox --sm-disable >"$work/wm.log" 2>&1 & ;;
    *) fail "unknown window manager $wm" ;;
  esac
  wm_pid=$!
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$wm_pid" 2>/dev/null || fail "$wm ended: $(cat "$work/wm.log")"
    sleep 0.05
  done
  fail "$wm did not come up: $(cat "$work/wm.log")"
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

# window_at X Y: prints the id of the station window that is on top at that point of the screen
# (the pointer is moved there; a window manager's frame counts as the window it holds).
window_at() {
  local top
  xdotool mousemove "$1" "$2"
  sleep 0.05
  top=$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')
  client_of "$top"
}

# client_of ID: the station window that a top-level window holds: the window itself on a bare
# server; under a window manager, the window inside its frame that the manager marked (WM_STATE).
client_of() {
  local c
  if xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state'; then
    echo "$1"
    return 0
  fi
  for c in $(xwininfo -tree -id "$1" 2>/dev/null | awk '$1 ~ /^0x/ {print $1}'); do
    if xprop -id "$c" WM_STATE 2>/dev/null | grep -q 'window state'; then
      printf '%d\n' "$c"
      return 0
    fi
  done
  echo "$1"
}

# transient_for ID: prints the id of the window that ID's WM_TRANSIENT_FOR names; empty if none.
transient_for() {
  local hex
  hex=$(xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p')
  [ -n "$hex" ] && printf '%d\n' "$hex"
  return 0
}

# wm_state ID: the window's _NET_WM_STATE atoms, e.g. _NET_WM_STATE_ABOVE.
wm_state() {
  xprop -id "$1" _NET_WM_STATE 2>/dev/null | sed -n 's/^_NET_WM_STATE(ATOM) = //p'
}

# focus_input KEYPAD [SCALE]: taps the keypad's input box (32, 80, 833 x 80 pixels of the layout),
# as a technician with a keyboard does when a window manager has not given the new window the
# keyboard.
focus_input() {
  local x y w h s=${2:-1}
  sleep 0.2
  read -r x y w h < <(geometry "$1")
  xdotool mousemove "$(awk -v x="$x" -v s="$s" 'BEGIN { printf "%d", x + 448 * s + 0.5 }')" \
    "$(awk -v y="$y" -v s="$s" 'BEGIN { printf "%d", y + 120 * s + 0.5 }')" click 1
  sleep 0.1
}
