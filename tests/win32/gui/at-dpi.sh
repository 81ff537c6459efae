#!/bin/sh
# Runs a command in the Wine prefix of WINEPREFIX with its screen at DPI dots per inch (the
# value Wine reads, and the one Windows keeps for the user), set before the command starts.
#   at-dpi.sh DPI COMMAND [ARGUMENTS...]
dpi=$1
shift
wine=${BRISEL_WINE:-/usr/lib/wine/wine64}
for key in 'HKCC\Software\Fonts' 'HKCU\Control Panel\Desktop'; do
  "$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 || exit 1
done
# The prefix's processes read it when they start: let the ones reg started end first.
"$(dirname "$wine")/wineserver" -w
exec "$@"
