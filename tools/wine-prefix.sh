#!/usr/bin/env bash
# Makes a Wine prefix (once) and gives it what the windows are designed for: the display's pixels
# per inch, and the dialog font MS Sans Serif in its own metrics. Idempotent, and brings prefixes
# made before up to date; a stamp in the prefix says what was applied.
#
#   tools/wine-prefix.sh PREFIX [DPI]        DPI: 96 (the design) unless given
#
# Wine 8 reads the DPI from HKCU\Control Panel\Desktop\LogPixels (the machine-wide value under
# Hardware Profiles is set alike for programs that read that one). Debian's Wine does not find its
# own fonts in /usr/share/wine/fonts, so they are registered by path: sserife.fon is Wine's
# MS Sans Serif with the metrics of the Windows one at 96 DPI; a bitmap font serves only the DPI
# it was drawn for, so at any other DPI the name is replaced by Liberation Sans (fonts-liberation2),
# which scales. MS Shell Dlg maps to MS Sans Serif, as on the Windows the design comes from.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:?usage: wine-prefix.sh PREFIX [DPI]}
dpi=${2:-96}
case "$dpi" in ''|*[!0-9]*) echo "wine-prefix: DPI must be a number, not '$dpi'" >&2; exit 2 ;; esac
export WINEPREFIX="$prefix"
wine="$here/tools/wine-run.sh"
fonts=/usr/share/wine/fonts

for f in sserife.fon tahoma.ttf; do
  [ -f "$fonts/$f" ] || { echo "wine-prefix: $fonts/$f is missing (tools/setup.sh installs fonts-wine)" >&2; exit 1; }
done

mkdir -p "$(dirname "$prefix")"
if [ ! -f "$prefix/system.reg" ]; then
  echo "wine-prefix: making Wine prefix $prefix"
  "$wine" wineboot -i >/dev/null 2>&1
  # Bounded: a persistent server of a running test session never ends by itself.
  timeout 120 wineserver -w || true
fi

want="orbu-prefix 3 dpi=$dpi"
stamp="$prefix/.orbu-prefix"
[ "$(cat "$stamp" 2>/dev/null)" = "$want" ] && exit 0

winfonts='Z:\\usr\\share\\wine\\fonts'
if [ "$dpi" -eq 96 ]; then replacement='-'; else replacement='"Liberation Sans"'; fi
reg="$prefix/orbu-prefix.reg"
{
  printf '%s\r\n' 'REGEDIT4' ''
  printf '%s\r\n' '[HKEY_CURRENT_USER\Control Panel\Desktop]' "\"LogPixels\"=dword:$(printf '%08x' "$dpi")" ''
  printf '%s\r\n' '[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts]' \
    "\"LogPixels\"=dword:$(printf '%08x' "$dpi")" ''
  printf '%s\r\n' '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Fonts]' \
    "\"MS Sans Serif\"=\"$winfonts\\\\sserife.fon\"" \
    "\"Tahoma (TrueType)\"=\"$winfonts\\\\tahoma.ttf\"" \
    "\"Tahoma Bold (TrueType)\"=\"$winfonts\\\\tahomabd.ttf\"" ''
  printf '%s\r\n' '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]' \
    '"MS Shell Dlg"="MS Sans Serif"' ''
  printf '%s\r\n' '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' "\"MS Sans Serif\"=$replacement" ''
  # Wine sets its fonts up again at the next start when the DPI it noted here is not the one in
  # force, and that writes its own font names over the paths registered above (so a prefix
  # taken from 144 back to 96 DPI lost MS Sans Serif). Noting this DPI keeps them.
  printf '%s\r\n' '[HKEY_CURRENT_USER\Software\Wine\Fonts]' "\"LogPixels\"=dword:$(printf '%08x' "$dpi")" ''
} >"$reg"
"$wine" regedit /S "$(printf 'Z:%s' "${reg//\//\\}")"
timeout 60 wineserver -w || true
echo "$want" >"$stamp"
echo "wine-prefix: $prefix at $dpi DPI with the dialog font"
