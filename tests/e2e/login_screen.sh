#!/usr/bin/env bash
# The station's login screen in a real X window: it must come up full-screen, open the keypad on
# "Login", close the keypad on a tap of its Cancel key and end with exit code 0 on "Exit".
# Screenshots: <out>/login.png and <out>/keypad.png. Given the labdb tool, a second run logs in
# against a demo database: a wrong password brings the alert (<out>/alert.png), the right one the
# working screens (<out>/header.png), and the header's login picture puts the station to sleep.
#
#   login_screen.sh JXR_STATION JXR_PICTURES OUT_DIR [LABDB_TOOL]
set -euo pipefail

station_bin=$1
pictures_bin=$2
out=$3
labdb_bin=${4:-}
width=1280
height=1024

mkdir -p "$out"
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
start_xvfb

# A station folder of its own: config, drawn pictures, no database needed for these checks.
mkdir -p "$work/station"
printf '[serial]\nport1=sim\n' >"$work/station/station.ini"
"$pictures_bin" "$work/station/images" >/dev/null

"$station_bin" --station-dir "$work/station" >"$work/station.log" 2>&1 &
station_pid=$!


login=$(wait_window "JXR Station" 200) || fail "no login screen"
sleep 0.3  # let the first frame be painted
read -r x y w h < <(geometry "$login")
[ "$x $y $w $h" = "0 0 $width $height" ] || fail "login screen is not full-screen: $x $y $w $h"
import -window root "$out/login.png"

# The splash picture is centred; "Login" and "Exit" sit side by side on its top edge, centred on
# the screen with 10 px between them.
read -r sw sh < <(identify -format '%w %h\n' "$work/station/images/splash.jpg")
button_y=$(( (height - sh) / 2 + 20 ))
xdotool mousemove $(( width / 2 - 60 )) $button_y click 1
keypad=$(wait_window "Keypad" 200) || fail "Login did not open the keypad"
sleep 0.3
read -r kx ky kw kh < <(geometry "$keypad")
[ "$kw $kh" = "897 566" ] || fail "keypad is $kw x $kh"
c=$(( kx + kw / 2 - width / 2 )); [ "${c#-}" -le 1 ] || fail "keypad not centred: x=$kx"
xdotool type --delay 20 "ab1"
import -window root "$out/keypad.png"

# Tap the drawn Cancel key (left 480, top 7150, 1935 x 855 twips: centre at 96, 505 pixels).
xdotool mousemove $(( kx + 96 )) $(( ky + 505 )) click 1
for _ in $(seq 200); do
  xdotool search --onlyvisible --name '^Keypad$' >/dev/null 2>&1 || break
  sleep 0.05
done
if xdotool search --onlyvisible --name '^Keypad$' >/dev/null 2>&1; then fail "Cancel did not close the keypad"; fi

xdotool mousemove $(( width / 2 + 60 )) $button_y click 1
for _ in $(seq 200); do
  kill -0 "$station_pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$station_pid" 2>/dev/null; then fail "Exit did not end the program"; fi
rc=0
wait "$station_pid" || rc=$?
station_pid=""
[ "$rc" -eq 0 ] || fail "exit code $rc: $(cat "$work/station.log")"
echo "login screen full-screen, keypad opened and cancelled, exit code 0"

if [ -z "$labdb_bin" ] || [ ! -x "$labdb_bin" ]; then
  echo "no labdb tool: login run skipped; screenshots in $out"
  exit 0
fi

mkdir -p "$work/station2"
printf '[database]\nlabdb=labdb.sqlite\n[serial]\nport1=sim\n' >"$work/station2/station.ini"
printf 'COM_PORT;1;x\nMIN_JXR_READING;10;x\nSTD_LO;700;x\nSTD_HI;800;x\n' >"$work/station2/settings.txt"
"$pictures_bin" "$work/station2/images" >/dev/null
"$labdb_bin" --db "$work/station2/labdb.sqlite" init --demo >/dev/null
"$station_bin" --station-dir "$work/station2" >"$work/station.log" 2>&1 &
station_pid=$!
wait_window "JXR Station" 200 >/dev/null || fail "no login screen"
sleep 0.3
xdotool mousemove $(( width / 2 - 60 )) $button_y click 1
keypad=$(wait_window "Keypad" 200) || fail "Login did not open the keypad"
focus_input "$keypad"
xdotool type --delay 20 "not-the-password"
xdotool key Return
wait_window "Message" 200 >/dev/null || fail "a wrong password brought no message"
sleep 0.3
import -window root "$out/alert.png"
xdotool key Return
keypad=$(wait_window "Keypad" 200) || fail "the keypad did not open again after the message"
focus_input "$keypad"
xdotool type --delay 20 "pq-demo-1"
xdotool key Return
header=$(wait_window "Header" 400) || fail "no header after a good password"
sleep 0.5
read -r hx hy hw hh < <(geometry "$header")
[ "$hx $hy $hw" = "0 0 $width" ] || fail "header is not across the top: $hx $hy $hw $hh"
if xdotool search --onlyvisible --name '^JXR Station$' >/dev/null 2>&1; then fail "login screen still shown"; fi
import -window root "$out/header.png"

# The header's login picture (960 twips square at 240, 240) sleeps at once, unless a working
# screen has a question open.
if ! xdotool search --onlyvisible --name '^(Question|Message)$' >/dev/null 2>&1; then
  xdotool mousemove 48 48 click 1
  wait_window "JXR Station" 200 >/dev/null || fail "the header's login picture did not hibernate"
fi
echo "wrong password alerted, good password brought up the header; screenshots in $out"
