#!/usr/bin/env bash
# The working screens in a real X window, driven as a technician drives them: log in, reboot the
# instrument (the built-in simulator), run the standard, measure two samples, open and cancel the
# calibration, put the station to sleep with the header's login picture, log in again and leave
# with Exit. Checks what the eye would: the header across the top, the instrument station right
# below it and level with the rack screen, the calibration trace kept clear of the buttons after
# several readings, the calibration dialog whole on the screen, exit code 0.
# Screenshots in OUT_DIR: working.png, standard.png, result.png, trace.png, calibration.png,
# asleep.png.
#
#   working_screens.sh JXR_STATION JXR_PICTURES LABDB_TOOL OUT_DIR
set -euo pipefail

station_bin=$1
pictures_bin=$2
labdb_bin=$3
out=$4
width=1280
height=1024

mkdir -p "$out"
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
start_xvfb

# A station folder as ./run prepares it: settings, installation values, pictures, demo database.
st="$work/station"
mkdir -p "$st/Results"
printf 'COM_PORT;1;x\nMIN_JXR_READING;10;x\nSTD_LO;700;x\nSTD_HI;800;x\n' >"$st/settings.txt"
printf '[database]\nlabdb=labdb.sqlite\n[serial]\nport1=sim\n' >"$st/station.ini"
"$pictures_bin" "$st/images" >/dev/null
"$labdb_bin" --db "$st/labdb.sqlite" init --demo >/dev/null

"$station_bin" --station-dir "$st" >"$work/station.log" 2>&1 &
station_pid=$!

wait_gone() {
  for _ in $(seq 300); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  return 1
}
tap() {
  xdotool mousemove "$1" "$2" click 1
  sleep 0.15
}
shot() {
  sleep 0.3
  import -window root "$out/$1"
}
# Answers the question dialog (drawn buttons Yes, No, Exit along its bottom) that must be open.
answer() {
  local q qx qy qw qh
  q=$(wait_window "Question" 300) || fail "no question to answer $1 ($2)"
  read -r qx qy qw qh < <(geometry "$q")
  case $1 in
    yes) tap $((qx + 124)) $((qy + 306)) ;;
    no) tap $((qx + 310)) $((qy + 306)) ;;
  esac
  # Dialogs are made per use: this one is gone once its window is no longer shown.
  for _ in $(seq 300); do
    xdotool search --onlyvisible --name '^Question$' 2>/dev/null | grep -qx "$q" || return 0
    sleep 0.05
  done
  fail "the question did not close on $1 ($2)"
}
# Logs in on the login screen with the demo password and agrees to reboot the instrument.
log_in() {
  wait_window "JXR Station" 300 >/dev/null || fail "no login screen"
  sleep 0.3
  read -r _ sh < <(identify -format '%w %h\n' "$st/images/splash.jpg")
  tap $((width / 2 - 60)) $(((height - sh) / 2 + 20))
  kp=$(wait_window "Keypad" 300) || fail "Login did not open the keypad"
  focus_input "$kp"
  xdotool type --delay 20 "pq-demo-1"
  xdotool key Return
  wait_window "Header" 400 >/dev/null || fail "no working screens after the password"
  answer yes "reboot the instrument"
  sleep 2  # the simulated instrument comes online and its record is read
}

log_in
header=$(wait_window "Header" 300)
rack=$(wait_window "Rack" 300)
station=$(wait_window "Instrument station" 300)
read -r hx hy hw hh < <(geometry "$header")
read -r rx ry rw rh < <(geometry "$rack")
read -r sx sy sw sh < <(geometry "$station")
[ "$hx $hy $hw" = "0 0 $width" ] || fail "header not across the top: $hx $hy $hw $hh"
[ "$sy" -eq $((hy + hh)) ] || fail "station window not right below the header: top $sy"
[ "$rx $ry" = "0 $sy" ] || fail "rack screen not level with the station window: $rx $ry"
[ $((sx + sw)) -le "$width" ] || fail "station window runs off the screen: $sx + $sw"
shot working.png

# The rack screen owns the station window and the header: the window system is told so, and a
# tap on the rack screen's background (between its panel and the station window) leaves both
# above it.
[ "$(transient_for "$station")" = "$rack" ] || fail "station window not owned by the rack screen"
[ "$(transient_for "$header")" = "$rack" ] || fail "header not owned by the rack screen"
tap $((sx - 20)) $((sy + 300))
[ "$(window_at $((sx + 200)) $((sy + 400)))" = "$station" ] ||
  fail "a tap on the rack screen hid the station window"
[ "$(window_at $((hx + hw / 2)) $((hy + hh / 2)))" = "$header" ] ||
  fail "a tap on the rack screen hid the header"

# Tile 0 of the first rack; the standard comes first.
tap $((rx + 85)) $((ry + 180))
answer yes "run the standard"
msg=$(wait_window "Message" 300) || fail "the standard brought no message"
shot standard.png
# A message is above every station window and stays there when the technician taps elsewhere.
read -r mx my mw mh < <(geometry "$msg")
case " $(wm_state "$msg") " in *_NET_WM_STATE_ABOVE*) ;; *) fail "the message is not kept on top" ;; esac
tap $((sx + 200)) $((sy + 700))
tap $((sx - 20)) $((sy + 300))
[ "$(window_at $((mx + mw / 2)) $((my + mh / 2)))" = "$msg" ] || fail "a tap elsewhere hid the message"
xdotool key Return
wait_gone "Message" || fail "the standard's message did not close"

# Two samples: the first with the start button, the second through the next-sample question.
# The technician takes a moment between readings; the demonstration instrument reads quick
# successive scans as a calibration in progress (an empty bottle), so the walk does too.
sleep 1.3
tap $((rx + 85)) $((ry + 180))
tap $((sx + 282 + 64)) $((sy + 352 + 32))  # START
wait_window "Question" 300 >/dev/null || fail "no result question after the reading"
shot result.png
answer no "rerun"
sleep 1.3
answer yes "next sample"
answer no "rerun"
answer no "next sample"
shot trace.png

# The trace box (148 to 341 pixels down the window) ends 10 pixels above the buttons; after
# three readings nothing may be drawn in between.
colours=$(convert "$out/trace.png" -crop "400x9+$((sx + 10))+$((sy + 342))" +repage -unique-colors txt:- |
  grep -c '^[0-9]' || true)
bg=$(convert "$out/trace.png" -crop "400x9+$((sx + 10))+$((sy + 342))" +repage -unique-colors txt:- |
  grep -c '#4A5055' || true)
[ "$colours" = "1" ] && [ "$bg" = "1" ] || fail "text below the trace box, over the buttons"
# ... and the newest lines reach the box's lower part: it is in use, not clipped away.
white=$(convert "$out/trace.png" -crop "400x40+$((sx + 10))+$((sy + 300))" +repage -fuzz 10% \
  -fill black +opaque white -format '%[fx:mean*w*h]' info:)
[ "${white%.*}" -gt 0 ] || fail "no trace text in the lower part of its box"

# Calibration: the dialog lies whole on the screen; Cancel closes it.
tap $((sx + 146 + 64)) $((sy + 352 + 32))  # CALIBRATE
calib=$(wait_window "JXR Instrument Calibration" 300) || fail "no calibration dialog"
read -r cx cy cw ch < <(geometry "$calib")
[ "$(transient_for "$calib")" = "$station" ] || fail "calibration dialog not owned by the station"
tap $((sx - 20)) $((sy + 300))
[ "$(window_at $((cx + cw / 2)) $((cy + ch / 2)))" = "$calib" ] ||
  fail "a tap on the rack screen hid the calibration dialog"
[ "$cx" -ge 0 ] && [ "$cy" -ge 0 ] && [ $((cx + cw)) -le "$width" ] && [ $((cy + ch)) -le "$height" ] ||
  fail "calibration dialog not whole on the screen: $cx $cy $cw $ch"
shot calibration.png
tap $((cx + 430)) $((cy + 346))  # CANCEL
wait_gone "JXR Instrument Calibration" || fail "Cancel did not close the calibration dialog"

# Sleep at once through the header's login picture, then back to work.
tap 48 48
wait_window "JXR Station" 300 >/dev/null || fail "the header's login picture did not hibernate"
shot asleep.png
log_in

# Exit under the rack panel ends the program.
tap 75 945
for _ in $(seq 200); do
  kill -0 "$station_pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$station_pid" 2>/dev/null; then fail "Exit did not end the program"; fi
rc=0
wait "$station_pid" || rc=$?
station_pid=""
[ "$rc" -eq 0 ] || fail "exit code $rc"
echo "working screens walked: standard, two samples, calibration, sleep, exit; screenshots in $out"
