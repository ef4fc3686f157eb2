#!/usr/bin/env bash
# Makes docs/screenshots/*.png again: under Xvfb, ORBU.exe with a few hosts against the stand-in
# service (one of them refused): the notification area with the warning icon and its balloon, the
# tray menu, the main window brought out of the notification area, the add-host dialog and the
# dialog editing a host; the last three also at 144 DPI (150 %, files ending in -144dpi).
# Captured with ImageMagick's import. The window messages go through the project's orbu-poke tool.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)

# One display for the stand-in, the program and the captures (Wine's desktop takes the display
# of the first program of the prefix).
if [ -z "${ORBU_SHOTS_INNER:-}" ]; then
  export ORBU_SHOTS_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

build="${ORBU_BUILD_DIR:-$here/build}"
export ORBU_BUILD_DIR="$build"
wine="$here/tools/wine-run.sh"
# A prefix of its own where Wine draws the window frames itself (Xvfb has no window manager to
# draw them), so the test prefix keeps its settings.
export WINEPREFIX="$build/wineprefix-screenshots"
bash "$here/tools/wine-prefix.sh" "$WINEPREFIX" 96
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -w
out="$here/docs/screenshots"
work="$build/screenshots"

for f in ORBU.exe orbu-standin.exe orbu-poke.exe; do
  [ -f "$build/$f" ] || { echo "screenshots: $build/$f is missing; run 'make build' first" >&2; exit 1; }
done
command -v import >/dev/null || { echo "screenshots: ImageMagick's import is missing (tools/setup.sh installs it)" >&2; exit 1; }

winpath() { local p="$1"; printf 'Z:%s' "${p//\//\\}"; }
poke() { timeout 60 "$wine" "$build/orbu-poke.exe" "$@" | tr -d '\r'; }

# Captures the window at rectangle "x y w h" of the root window.
capture() {
  local rect=($1) file="$2"
  [ ${#rect[@]} -eq 4 ] || { echo "screenshots: no rectangle for $file" >&2; exit 1; }
  import -window root -crop "${rect[2]}x${rect[3]}+${rect[0]}+${rect[1]}" +repage "$file"
  echo "screenshots: wrote $file (${rect[2]}x${rect[3]})"
}

standin=""
orbu=""
cleanup() {
  [ -n "$orbu" ] && kill "$orbu" 2>/dev/null || true
  [ -n "$standin" ] && kill "$standin" 2>/dev/null || true
}
trap cleanup EXIT

host() { printf '%s\r\n' "" "[$1.$2]" "account=demo" "password=demo-password" "hostname=$1" "domain=$2" "updated=0"; }

# One run of the program at a DPI; the files get the suffix. The tray pictures only at the first.
shoot() {
  local dpi="$1" suffix="$2"
  bash "$here/tools/wine-prefix.sh" "$WINEPREFIX" "$dpi"
  rm -rf "$work"
  mkdir -p "$work" "$out"
  cp "$build/ORBU.exe" "$work/"
  log="$work/standin-requests.log"
  ports="$work/standin-ports.txt"
  : >"$log"

  "$wine" "$build/orbu-standin.exe" --echo-ip 203.0.113.10 --code lab.work.example=1002 \
    --log "$(winpath "$log")" --ports-file "$(winpath "$ports")" --idle-seconds 300 >"$work/standin-output.txt" 2>&1 &
  standin=$!

  for _ in $(seq 300); do [ -s "$ports" ] && break; sleep 0.1; done
  [ -s "$ports" ] || { echo "screenshots: the stand-in did not start" >&2; cat "$work/standin-output.txt" >&2; exit 1; }
  update_port=$(sed -n 's/^update=//p' "$ports" | tr -d '\r')
  echo_port=$(sed -n 's/^echo=//p' "$ports" | tr -d '\r')

  {
    printf '%s\r\n' '[config]' "updatehost=127.0.0.1:$update_port" "echohost=127.0.0.1:$echo_port" \
      'domains=dyn.example,home.example,work.example' 'rbnmodem=0' 'rbncabledsl=0' 'rbnlan=1' \
      'frmwidth=680' 'frmheight=360' 'c0width=160' 'c1width=90' 'c2width=240' 'c3width=150'
    host office dyn.example
    host home home.example
    host lab work.example
    host nas home.example
  } >"$work/ORBU.INI"

  (cd "$work" && exec "$wine" "$work/ORBU.exe") &
  orbu=$!

  # Wait until the first tick has updated all four hosts.
  for _ in $(seq 600); do [ "$(grep -c '^--- update' "$log" || true)" -ge 4 ] && break; sleep 0.1; done
  [ "$(grep -c '^--- update' "$log" || true)" -ge 4 ] || { echo "screenshots: the hosts were not updated" >&2; exit 1; }

  if [ "$dpi" -eq 96 ]; then
  # The stand-in refuses lab's password: the icon shows its warning picture and a balloon names the
  # host. Captured together: Wine's own notification area and the balloon beside it.
  for _ in $(seq 100); do poke list | grep -q '^tooltips_class32|' && break; sleep 0.1; done
  sleep 1
  poke list >"$work/windows-tray.txt"
  tray=$(sed -n 's/^__winex11_standalone_tray|\([^|]*\)|.*/\1/p' "$work/windows-tray.txt" | head -1)
  balloon=$(sed -n 's/^tooltips_class32|\([^|]*\)|.*/\1/p' "$work/windows-tray.txt" | head -1)
  [ -n "$tray" ] && [ -n "$balloon" ] || { echo "screenshots: no tray or no balloon" >&2; cat "$work/windows-tray.txt" >&2; exit 1; }
  union() {
    local a=($1) b=($2)
    local l=$(( a[0] < b[0] ? a[0] : b[0] )) t=$(( a[1] < b[1] ? a[1] : b[1] ))
    local r=$(( a[0] + a[2] > b[0] + b[2] ? a[0] + a[2] : b[0] + b[2] ))
    local btm=$(( a[1] + a[3] > b[1] + b[3] ? a[1] + a[3] : b[1] + b[3] ))
    echo "$l $t $(( r - l + 4 )) $(( btm - t + 4 ))"
  }
  capture "$(union "$tray" "$balloon")" "$out/tray-balloon.png"

  # The tray menu of a right click on the icon, closed again with Escape.
  rect=$(poke menu)
  sleep 1
  capture "$rect" "$out/tray-menu.png"
  poke key 27
  sleep 1
  fi

  rect=$(poke show)
  sleep 1   # let the restored window finish painting before the capture
  capture "$rect" "$out/main-window$suffix.png"

  poke click TfrmORBU "&Add Host"
  rect=$(poke rect TfrmAddHost)
  sleep 1
  capture "$rect" "$out/add-host$suffix.png"

  poke click TfrmAddHost "&Cancel"

  # The first row opened for editing.
  sleep 0.5
  poke dblclick-row TfrmORBU
  rect=$(poke rect TfrmAddHost)
  sleep 1
  capture "$rect" "$out/edit-host$suffix.png"
  poke click TfrmAddHost "&Cancel"

  poke close TfrmORBU
  for _ in $(seq 200); do kill -0 "$orbu" 2>/dev/null || break; sleep 0.1; done
  cleanup
  orbu=""
  standin=""
  wineserver -w
}

shoot 96 ""
shoot 144 "-144dpi"
# The prefix is left at the design's DPI.
bash "$here/tools/wine-prefix.sh" "$WINEPREFIX" 96
echo "screenshots: done"
