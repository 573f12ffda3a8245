#!/usr/bin/env bash
# The Debian package on a clean Debian 12: makes a minimal Debian 12 tree with debootstrap from
# the package source this machine uses, installs the package with apt into it, starts the
# station as the kiosk service would (the unit's ExecStart, as the kiosk user, under a virtual X
# server) on the embedded default, runs --check-db there, removes the package and checks that
# the station folder's data stays. Takes several minutes and needs root and the network to the
# package source: run on demand, not part of ./test.
#
#   sudo tests/install/chroot_install.sh [BUILD_DIR]
#
# JXR_CHROOT_CACHE  where the fresh Debian tree is kept between runs
#                   (default /var/tmp/jxr-station-chroot)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath -m "${1:-build}")
cache=${JXR_CHROOT_CACHE:-/var/tmp/jxr-station-chroot}
[ "$(id -u)" -eq 0 ] || { echo "chroot_install: run as root" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "chroot_install: debootstrap missing (scripts/install-deps)" >&2; exit 2; }

step() { printf '\n== %s\n' "$*"; }
fail() { echo "FAILED: $*"; exit 1; }

step "package"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target jxr-station labdb jxr-sim station-pictures >/dev/null
(cd "$build" && rm -f jxr-station_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/jxr-station_*.deb)
echo "$deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,/Description:/p'

step "clean Debian 12 tree"
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
mirror=${mirror:-http://deb.debian.org/debian}
if [ ! -x "$cache/base/usr/bin/apt-get" ]; then
  mkdir -p "$cache"
  rm -rf "$cache/base"
  debootstrap --variant=minbase bookworm "$cache/base" "$mirror" >"$cache/debootstrap.log"
fi
root=$(mktemp -d /var/tmp/jxr-station-root.XXXXXX)
cp -a "$cache/base/." "$root/"
echo "from $mirror into $root"

xvfb_pid=""
station_pid=""
cleanup() {
  # chroot, env, sh and setpriv each replace themselves, so these are the X server and station.
  for p in $station_pid $xvfb_pid; do kill "$p" 2>/dev/null || true; done
  sleep 1
  for m in dev/pts dev proc sys; do umount -l "$root/$m" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT
mount -t proc proc "$root/proc"
mount --bind /sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
              DEBIAN_FRONTEND=noninteractive "$@"; }

step "apt install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get update -qq
in_root apt-get install -y -qq "/tmp/$(basename "$deb")" >"$root/tmp/install.log" 2>&1 ||
  { tail -30 "$root/tmp/install.log"; fail "the package does not install"; }
tail -3 "$root/tmp/install.log"
in_root dpkg -s jxr-station | grep -E '^(Status|Version|Depends):'
[ -f "$root/var/lib/jxr-station/labdb.sqlite" ] || fail "no embedded database in the station folder"
# Names as the tree knows them (its group numbers differ from this machine's).
in_root stat -c '%A %G %n' /var/lib/jxr-station /var/lib/jxr-station/labdb.sqlite
[ "$(in_root stat -c %G /var/lib/jxr-station)" = jxr-station ] || fail "station folder not of group jxr-station"
[ "$(in_root stat -c %G /var/lib/jxr-station/labdb.sqlite)" = jxr-station ] || fail "database not of group jxr-station"
[ -n "$(find "$root/var/lib/jxr-station/labdb.sqlite" -perm -g+w)" ] || fail "database not writable for the group"

step "kiosk user and the unit"
in_root useradd --create-home --groups jxr-station,dialout pqstation
in_root id pqstation
unit="$root/usr/lib/systemd/user/jxr-station.service"
[ -f "$unit" ] || fail "no user unit"
grep -E '^(ExecStart|Restart|UMask)=' "$unit"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
grep -q '^Restart=on-failure' "$unit" || fail "the unit does not restart on failure"

# A systemd user manager cannot run in this tree when the machine itself was not booted with
# systemd (a container or VM with another init): then the unit is checked with systemd's own
# verifier, and its ExecStart is run as the manager would run it.
in_root apt-get install -y -qq --no-install-recommends systemd xvfb x11-utils x11-apps >/dev/null 2>&1 ||
  fail "cannot install systemd and the virtual X server in the tree"
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR=/tmp/verify-rt \
  sh -c 'mkdir -p -m 700 /tmp/verify-rt && systemd-analyze --user verify /usr/lib/systemd/user/jxr-station.service' ||
  fail "systemd-analyze rejects the unit"
echo "systemd-analyze --user verify: unit accepted"

step "the station under X as the kiosk service starts it (ExecStart=$exec_start)"
# Started with chroot itself (not through a function, which would run in a subshell), so that
# $! is the X server's own process.
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin Xvfb :57 -screen 0 1280x1024x24 -nolisten tcp \
  >/dev/null 2>&1 &
xvfb_pid=$!
sleep 2
# As the user service runs it: the kiosk user, its umask, no working directory of its own.
chroot "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/home/pqstation \
  DISPLAY=:57 QT_QPA_PLATFORM=xcb \
  /bin/sh -c "umask 0007; cd /; exec setpriv --reuid=pqstation --regid=pqstation --init-groups $exec_start" \
  >"$root/tmp/station.out" 2>&1 &
station_pid=$!
shown=""
for _ in $(seq 1 40); do
  if in_root xwininfo -display :57 -root -tree 2>/dev/null | grep -q '"JXR Station"'; then
    shown=yes
    break
  fi
  kill -0 "$station_pid" 2>/dev/null || break
  sleep 0.5
done
in_root xwininfo -display :57 -root -tree | grep -E '"JXR Station"' | head -3 || true
[ -n "$shown" ] || { cat "$root/tmp/station.out"; fail "no station window"; }
sleep 2
if in_root xwd -display :57 -root -out /tmp/screen.xwd && command -v convert >/dev/null; then
  convert "xwd:$root/tmp/screen.xwd" "$build/chroot-station.png" && echo "screenshot: $build/chroot-station.png"
fi
tail -3 "$root/var/lib/jxr-station/station.log"
grep -q "station started in /var/lib/jxr-station" "$root/var/lib/jxr-station/station.log" ||
  fail "the station did not start in its installed folder"
kill "$station_pid" 2>/dev/null || true
wait "$station_pid" 2>/dev/null || true

step "jxr-station --check-db as the kiosk user"
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/pqstation \
  setpriv --reuid=pqstation --regid=pqstation --init-groups jxr-station --check-db ||
  fail "--check-db does not pass on the embedded default"

step "apt remove jxr-station keeps the station folder's data"
before=$(cd "$root/var/lib/jxr-station" && find . -type f | sort)
in_root apt-get remove -y -qq jxr-station >/dev/null
in_root dpkg -s jxr-station 2>/dev/null | grep '^Status' || echo "Status: not installed"
[ ! -e "$root/usr/bin/jxr-station" ] || fail "the program is still there"
[ ! -e "$root/usr/lib/systemd/user/jxr-station.service" ] || fail "the unit is still there"
after=$(cd "$root/var/lib/jxr-station" && find . -type f | sort)
[ "$before" = "$after" ] || fail "files of the station folder went away"
echo "$after" | grep -E 'labdb.sqlite$|station.ini$|station.log$'
in_root apt-get purge -y -qq jxr-station >/dev/null
[ -f "$root/var/lib/jxr-station/labdb.sqlite" ] || fail "purge removed the database"
echo "purged; the station folder is still there"

printf '\nchroot install: all steps passed\n'
