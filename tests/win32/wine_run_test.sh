#!/usr/bin/env bash
# The Windows tests' emulator (wine-run) against a stand-in for Wine: a start that Wine ends
# before the program printed anything is tried again, at most three starts in all; a program
# that ran, failing or not, runs once and its exit code stands.
set -u
run=${1:?usage: wine_run_test.sh path/to/wine-run}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# The stand-in: its first argument says how it behaves; it counts its starts.
cat >"$dir/wine" <<'STANDIN'
#!/usr/bin/env bash
n=$(($(cat "$STARTS" 2>/dev/null || echo 0) + 1))
echo "$n" >"$STARTS"
case "$1" in
  ok) echo "[==========] 1 test ran"; exit 0 ;;
  fails) echo "[  FAILED  ] one"; exit 1 ;;
  quiet-then-ok) [ "$n" -lt 2 ] && { echo "wine: could not connect to the server" >&2; exit 1; }
                 echo "[==========] ran"; exit 0 ;;
  never) exit 5 ;;
  crashes-after-output) echo "Running main()"; exit 3 ;;
esac
STANDIN
chmod +x "$dir/wine"
failures=0
check() {  # behaviour, expected exit code, expected starts
  rm -f "$dir/starts"
  STARTS="$dir/starts" BRISEL_WINE="$dir/wine" "$run" "$1" >"$dir/out" 2>"$dir/err"
  local code=$? starts
  starts=$(cat "$dir/starts" 2>/dev/null || echo 0)
  if [ "$code" != "$2" ] || [ "$starts" != "$3" ]; then
    echo "FAIL $1: exit $code (wanted $2), $starts starts (wanted $3)"; cat "$dir/err"
    failures=$((failures + 1))
  else
    echo "ok   $1: exit $code after $starts start(s)"
  fi
}
check ok 0 1
check fails 1 1
check crashes-after-output 3 1
check quiet-then-ok 0 2
check never 5 3
grep -q "starting it again" "$dir/err" || { echo "FAIL never: no note of the second start"; failures=$((failures + 1)); }
# Without Wine the emulator says so.
BRISEL_WINE="$dir/missing" "$run" x >/dev/null 2>"$dir/err"
code=$?
if [ "$code" != 2 ] || ! grep -q "not found" "$dir/err"; then
  echo "FAIL missing wine: exit $code"; failures=$((failures + 1))
else
  echo "ok   missing wine: exit 2 and a message"
fi
[ "$failures" -eq 0 ]
