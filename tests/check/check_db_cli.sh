#!/usr/bin/env bash
# jxr-station --check-db as IT staff run it: its exit code and table for a station folder on the
# embedded demo database (0), for one whose database refuses a call (1) and for one whose data
# source does not exist (1). No display is needed.
# Usage: check_db_cli.sh JXR_STATION LABDB_TOOL
set -uo pipefail
station=$1
labdb=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
failures=0
expect() {  # expect CODE WHAT DIR PATTERN
    local out code
    out=$("$station" --station-dir "$3" --check-db 2>&1)
    code=$?
    if [ "$code" -ne "$1" ] || ! grep -q -- "$4" <<<"$out"; then
        echo "FAILED: $2: exit $code (wanted $1), output:"
        echo "$out"
        failures=$((failures + 1))
    else
        echo "ok: $2 (exit $code)"
    fi
}

mkdir -p "$work/demo" "$work/refusing" "$work/nosource"
"$labdb" --db "$work/demo/labdb.sqlite" init --demo >/dev/null
printf '[database]\nlabdb=labdb.sqlite\n' >"$work/demo/station.ini"
expect 0 "embedded demo database" "$work/demo" "11 of 11 calls passed"

"$labdb" --db "$work/refusing/labdb.sqlite" init --demo >/dev/null
"$labdb" --db "$work/refusing/labdb.sqlite" fault add tgrp_PQ_upd error \
    --number 229 --message "permission denied" --count -1 >/dev/null
expect 1 "a call refused" "$work/refusing" "Lab.dbo.tgrp_PQ_upd (rolled back)"

printf '[database]\ndsn=NO_SUCH_SOURCE\nuid=station\npwd=Lab #1\njunk line\n' \
    >"$work/nosource/station.ini"
expect 1 "no such data source" "$work/nosource" "cannot be reached"
out=$("$station" --station-dir "$work/nosource" --check-db 2>&1)
if grep -q "Lab #1" <<<"$out"; then
    echo "FAILED: the password was printed"
    failures=$((failures + 1))
fi
grep -q "station.ini: line 5" <<<"$out" || { echo "FAILED: station.ini problem not told"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ]
