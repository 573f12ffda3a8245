#!/usr/bin/env bash
# The barcode scanner in a real X window: after the login, a work-order number typed on the
# keyboard at a person's pace changes nothing; the same number at a scanner's pace (a key every
# few milliseconds, then Enter) loads and acquires the rack that holds it and opens its tile (the
# station asks for the standard first), with no search dialog. Screenshot in OUT_DIR: scanned.png.
#
#   scanner.sh JXR_STATION JXR_PICTURES LABDB_TOOL OUT_DIR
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

st="$work/station"
mkdir -p "$st/Results"
printf 'COM_PORT;1;x\nMIN_JXR_READING;10;x\nSTD_LO;700;x\nSTD_HI;800;x\n' >"$st/settings.txt"
printf '[database]\nlabdb=labdb.sqlite\n[serial]\nport1=sim\n' >"$st/station.ini"
"$pictures_bin" "$st/images" >/dev/null
"$labdb_bin" --db "$st/labdb.sqlite" init --demo >/dev/null

"$station_bin" --station-dir "$st" >"$work/station.log" 2>&1 &
# A failure shows the station's application log too (the scan decisions are in it).
trap 'rc=$?; [ $rc -ne 0 ] && [ -f "$st/station.log" ] && sed "s/^/app log: /" "$st/station.log" >&2; cleanup' EXIT
station_pid=$!

tap() {
  xdotool mousemove "$1" "$2" click 1
  sleep 0.15
}
# The employee holding a rack ("1001 at JXR" at the end of its line), from the database.
holder() {
  "$labdb_bin" --db "$st/labdb.sqlite" racks | sed -n "s/^$1 .* \([0-9][0-9]*\) at [^ ]*\$/\1/p"
}
# Answers the open question (drawn buttons Yes and No along its bottom).
answer() {
  local q qx qy qw qh
  q=$(wait_window "Question" 300) || fail "no question ($2)"
  read -r qx qy qw qh < <(geometry "$q")
  case $1 in
    yes) tap $((qx + 124)) $((qy + 306)) ;;
    no) tap $((qx + 310)) $((qy + 306)) ;;
  esac
  for _ in $(seq 300); do
    xdotool search --onlyvisible --name '^Question$' 2>/dev/null | grep -qx "$q" || return 0
    sleep 0.05
  done
  fail "the question did not close ($2)"
}

# Log in with the demo password and bring the built-in simulated instrument online.
wait_window "JXR Station" 300 >/dev/null || fail "no login screen"
sleep 0.3
read -r _ sh < <(identify -format '%w %h\n' "$st/images/splash.jpg")
tap $((width / 2 - 60)) $(((height - sh) / 2 + 20))
wait_window "Keypad" 300 >/dev/null || fail "Login did not open the keypad"
xdotool type --delay 20 "pq-demo-1"
xdotool key Return
rack=$(wait_window "Rack" 300) || fail "no rack screen after the password"
answer yes "reboot the instrument"
sleep 2
[ "$(holder PQ-0101)" = "1001" ] || fail "the first rack is not held after the login"

# The keyboard goes to the rack screen.
xdotool windowfocus --sync "$rack" 2>/dev/null || xdotool windowfocus "$rack"
sleep 0.3

# A person typing the number of a sample on another rack, then Enter.
xdotool type --delay 180 $'07310023\n'
sleep 1.5
xdotool search --onlyvisible --name '^(Question|Message|Outstanding racks)$' >/dev/null 2>&1 &&
  fail "keys at a person's pace opened a window"
[ "$(holder PQ-0101)" = "1001" ] || fail "keys at a person's pace changed the rack"
[ -z "$(holder PQ-0102)" ] || fail "keys at a person's pace acquired PQ-0102"

# The scanner: the same label, a key every 2 ms. On a busy machine xdotool itself may stall
# between keys; the station then refuses the keys as too slow and logs it, and only then is the
# label sent again (a station that ignores keys at the right pace still fails the check).
sleep 0.5
for attempt in 1 2 3; do
  refused=$(grep -c "keys not taken as a barcode scan" "$st/station.log" || true)
  nice -n -5 xdotool type --delay 2 $'07310023\n' 2>/dev/null || xdotool type --delay 2 $'07310023\n'
  sleep 1
  [ "$(grep -c "keys not taken as a barcode scan" "$st/station.log" || true)" -gt "$refused" ] || break
  echo "scanner keys stalled on attempt $attempt (see the app log); sending the label again" >&2
  sleep 0.5
done
answer no "the standard before the scanned sample"
xdotool search --onlyvisible --name '^Outstanding racks$' >/dev/null 2>&1 &&
  fail "the scan opened the search dialog"
[ "$(holder PQ-0102)" = "1001" ] || fail "the scan did not acquire PQ-0102: $(holder PQ-0102)"
[ -z "$(holder PQ-0101)" ] || fail "the rack before the scan is still held"
grep -q "scanned work order 07310023 is on rack PQ-0102" "$st/station.log" ||
  fail "the application log does not record the scan"
sleep 0.3
import -window root "$out/scanned.png"
echo "scanner: a person's pace ignored, a scan loaded PQ-0102 and opened its sample; screenshot in $out"
