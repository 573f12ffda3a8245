#!/usr/bin/env bash
# One whole working cycle in real windows at one screen size, as a technician walks it: log in,
# the rack screen, a tile, the standard, a sample started with START in advanced sampling mode,
# then the calibration dialog with a scan the instrument never answers, whose alert is dismissed
# with a tap, and Exit. The instrument is the jxr-sim program on a socat pty pair. Every working
# window must lie whole on the screen and be owned as it should (WM_TRANSIENT_FOR), and every tap
# must reach the window on top. Screenshots of each screen in OUT_DIR.
#
#   E2E_SIZE=WxH E2E_WM=openbox station_cycle.sh JXR_STATION JXR_PICTURES LABDB_TOOL JXR_SIM OUT_DIR
#
# The station draws its 1280 x 1024 layout larger on a larger screen (one factor, from the screen
# size); the taps below are given in pixels of that layout and scaled the same way.
set -euo pipefail

station_bin=$1
pictures_bin=$2
labdb_bin=$3
sim_bin=$4
size=${E2E_SIZE:-1280x1024}
out=$5/$size
width=${size%x*}
height=${size#*x}

mkdir -p "$out"
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
socat_pid=""
sim_pid=""
trap 'exec 7>&- 2>/dev/null || true; [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null;
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null; cleanup' EXIT
start_xvfb

scale=$(awk -v w="$width" -v h="$height" 'BEGIN { f = w / 1280; if (h / 1024 < f) f = h / 1024;
  if (f < 1) f = 1; print f }')
# px N: N pixels of the layout in pixels of this screen.
px() { awk -v v="$1" -v s="$scale" 'BEGIN { printf "%d", v * s + 0.5 }'; }

# The instrument at the far end of a serial line; its control lines come through a fifo.
socat pty,raw,echo=0,link="$work/station-line" pty,raw,echo=0,link="$work/instrument-line" \
  2>"$work/socat.log" &
socat_pid=$!
for _ in $(seq 100); do
  [ -e "$work/station-line" ] && [ -e "$work/instrument-line" ] && break
  sleep 0.05
done
[ -e "$work/station-line" ] || fail "socat made no pty pair: $(cat "$work/socat.log")"
mkfifo "$work/sim-control"
"$sim_bin" --device "$work/instrument-line" --fast --holder standard <"$work/sim-control" \
  >"$work/sim.log" 2>&1 &
sim_pid=$!
exec 7>"$work/sim-control"
for _ in $(seq 100); do
  grep -q '## jxr-sim on' "$work/sim.log" && break
  sleep 0.05
done
grep -q '## jxr-sim on' "$work/sim.log" || fail "jxr-sim did not come up: $(cat "$work/sim.log")"
instrument() { echo "$*" >&7; }

st="$work/station"
mkdir -p "$st/Results"
printf 'COM_PORT;1;x\nMIN_JXR_READING;10;x\nSTD_LO;700;x\nSTD_HI;800;x\n' >"$st/settings.txt"
printf '[database]\nlabdb=labdb.sqlite\n[serial]\nport1=%s\n' "$work/station-line" >"$st/station.ini"
"$pictures_bin" "$st/images" >/dev/null
"$labdb_bin" --db "$st/labdb.sqlite" init --demo >/dev/null
"$station_bin" --station-dir "$st" >"$work/station.log" 2>&1 &
station_pid=$!

tap() {
  xdotool mousemove "$1" "$2" click 1
  sleep 0.2
}
shot() {
  sleep 0.4
  import -window root "$out/$1"
}
wait_gone() {  # wait_gone ID TRIES
  for _ in $(seq "$2"); do
    xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.05
  done
  return 1
}
# whole ID WHAT: the window lies inside the screen.
whole() {
  local x y w h
  read -r x y w h < <(geometry "$1")
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$width" ] && [ $((y + h)) -le "$height" ] ||
    fail "$2 not whole on the $size screen: $x $y $w $h"
}
# on_top ID WHAT: the window is the one on top at its centre.
on_top() {
  local x y w h
  read -r x y w h < <(geometry "$1")
  [ "$(window_at $((x + w / 2)) $((y + h / 2)))" = "$1" ] || fail "$2 is not on top"
}
# answer yes|no WHY: taps the drawn button of the question that must be open.
answer() {
  local q qx qy qw qh
  q=$(wait_window "Question" 400) || fail "no question to answer $1 ($2)"
  sleep 0.2
  whole "$q" "the question ($2)"
  on_top "$q" "the question ($2)"
  read -r qx qy qw qh < <(geometry "$q")
  case $1 in
    yes) tap $((qx + $(px 124))) $((qy + $(px 306))) ;;
    no) tap $((qx + $(px 310))) $((qy + $(px 306))) ;;
  esac
  wait_gone "$q" 300 || fail "the question did not close on a tap on $1 ($2)"
}
# dismiss WHY: taps OK on the message that must be open; it must be on top and kept there.
dismiss() {
  local m mx my mw mh
  m=$(wait_window "Message" "${2:-300}") || fail "no message: $1"
  sleep 0.2
  whole "$m" "the message ($1)"
  on_top "$m" "the message ($1)"
  case " $(wm_state "$m") " in *_NET_WM_STATE_ABOVE*) ;; *) fail "the message is not kept on top ($1)" ;; esac
  shot "message-$3.png"
  read -r mx my mw mh < <(geometry "$m")
  tap $((mx + $(px 260))) $((my + $(px 250)))
  wait_gone "$m" 300 || fail "a tap on OK did not close the message ($1)"
}

# Log in: Login on the splash picture, the password on the keypad, yes to the reboot question.
login=$(wait_window "JXR Station" 300) || fail "no login screen"
sleep 0.3
whole "$login" "the login screen"
shot login.png
read -r _ splash_h < <(identify -format '%w %h\n' "$st/images/splash.jpg")
tap $((width / 2 - $(px 60))) $((height / 2 - $(px $((splash_h / 2 - 20)))))
keypad=$(wait_window "Keypad" 300) || fail "Login did not open the keypad"
whole "$keypad" "the keypad"
focus_input "$keypad" "$scale"
xdotool type --delay 20 "pq-demo-1"
shot keypad.png
xdotool key Return
answer yes "reboot the instrument"

header=$(wait_window "Header" 300) || fail "no header"
rack=$(wait_window "Rack" 300) || fail "no rack screen"
station=$(wait_window "Instrument station" 300) || fail "no instrument station"
for w in "$header:the header" "$rack:the rack screen" "$station:the station window"; do
  whole "${w%%:*}" "${w#*:}"
done
read -r hx hy hw hh < <(geometry "$header")
read -r rx ry rw rh < <(geometry "$rack")
read -r sx sy sw sh < <(geometry "$station")
[ "$hx $hy $hw" = "0 0 $width" ] || fail "header not across the top: $hx $hy $hw $hh"
[ "$(transient_for "$station")" = "$rack" ] || fail "station window not owned by the rack screen"
[ "$(transient_for "$header")" = "$rack" ] || fail "header not owned by the rack screen"
sleep 1  # the instrument's record is read
shot working.png

# The rack screen: a tap on it keeps the header and the station window above it.
tap $((sx - $(px 20))) $((sy + $(px 300)))
on_top "$station" "the station window after a tap on the rack screen"
on_top "$header" "the header after a tap on the rack screen"

# A tile: the standard comes first.
tap $((rx + $(px 85))) $((ry + $(px 180)))
answer yes "run the standard"
dismiss "the standard's result" 300 standard

# A sample, started with START (advanced sampling mode); no rerun, no next sample.
instrument holder sample 120
tap $((rx + $(px 85))) $((ry + $(px 180)))
tap $((sx + $(px 346))) $((sy + $(px 384)))
q=$(wait_window "Question" 300) || fail "START brought no result"
shot result.png
answer no "rerun"
answer no "next sample"

# Calibration: the first scan gets no reply; after the reading limit the alert comes up over the
# calibration dialog and a tap on its OK reaches it; then CANCEL closes the dialog.
instrument holder empty
instrument fault silence 1
tap $((sx + $(px 210))) $((sy + $(px 384)))
calib=$(wait_window "JXR Instrument Calibration" 300) || fail "no calibration dialog"
sleep 0.2
whole "$calib" "the calibration dialog"
[ "$(transient_for "$calib")" = "$station" ] || fail "calibration dialog not owned by the station"
on_top "$calib" "the calibration dialog"
read -r cx cy cw ch < <(geometry "$calib")
shot calibration.png
tap $((cx + $(px 260))) $((cy + $(px 346)))  # GO
dismiss "the silent scan" 500 silent-scan
on_top "$calib" "the calibration dialog after its alert"
tap $((cx + $(px 430))) $((cy + $(px 346)))  # CANCEL
wait_gone "$calib" 300 || fail "CANCEL did not close the calibration dialog"

# Exit, under the rack panel.
tap $((rx + $(px 75))) $((ry + $(px 849)))
for _ in $(seq 200); do
  kill -0 "$station_pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$station_pid" 2>/dev/null; then shot exit.png; fail "EXIT did not end the program"; fi
rc=0
wait "$station_pid" || rc=$?
station_pid=""
[ "$rc" -eq 0 ] || fail "exit code $rc"
echo "cycle at $size${wm:+ under $wm}: login, rack, tile, standard, sample, calibration with a silent scan, exit; screenshots in $out"
