# Wine for the scripts that run the Windows build: a prefix of its own under a fresh
# directory, its own wineserver, a home of its own, so nothing is read from or written to
# the user's set-up and scripts side by side never share a server. Sourced after
# common.bash (for fail and wait_for); Xvfb and PulseAudio are started as for the Linux
# show (start_xvfb, start_pulse), and Wine finds both through DISPLAY and PULSE_SERVER.
# After start_wine: wine_run PROGRAM ARGS... runs a Windows program in the prefix.
WINE_BIN=${WINE_BIN:-/usr/lib/wine/wine64}
WINESERVER_BIN=${WINESERVER_BIN:-/usr/lib/wine/wineserver64}
WINE_DIR=

wine_fail() { echo "FAIL: $*" >&2; exit 1; }

# The prefix is made by wineboot, which returns once it is ready. Gecko and Mono are not
# wanted (no prompt to fetch them), nor menu entries for the user's desktop.
start_wine() {
  WINE_DIR=$1
  [ -x "$WINE_BIN" ] || wine_fail "no $WINE_BIN (Debian's wine64)"
  mkdir -p "$WINE_DIR/home"
  export WINEPREFIX="$WINE_DIR/prefix" WINESERVER="$WINESERVER_BIN" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  mkdir -p "$WINEPREFIX"
  # One server (it goes to the background by itself) for every program the script runs,
  # until stop_wine.
  HOME="$WINE_DIR/home" "$WINESERVER_BIN" -p || wine_fail "wineserver did not start"
  local status=0
  wine_run wineboot -i >"$WINE_DIR/wineboot.log" 2>&1 || status=$?
  [ "$status" = 0 ] || wine_fail "wineboot: status $status: $(tail -5 "$WINE_DIR/wineboot.log")"
}

wine_run() { HOME="$WINE_DIR/home" "$WINE_BIN" "$@"; }

# Ends every process of the prefix and its server.
stop_wine() {
  [ -n "$WINE_DIR" ] && [ -d "$WINEPREFIX" ] || return 0
  HOME="$WINE_DIR/home" "$WINESERVER_BIN" -k 2>/dev/null || true
  HOME="$WINE_DIR/home" "$WINESERVER_BIN" -w 2>/dev/null || true
  WINE_DIR=
}

# Wine's steady clock (QueryPerformanceCounter) counts CLOCK_MONOTONIC_RAW; the sound
# server's times and the scripts' count CLOCK_MONOTONIC. Prints MONOTONIC less RAW in
# nanoseconds, which drifts by less than a millisecond a second.
monotonic_less_raw_ns() {
  /usr/bin/python3 -c 'import time
a = time.clock_gettime_ns(time.CLOCK_MONOTONIC); r = time.clock_gettime_ns(time.CLOCK_MONOTONIC_RAW)
b = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
print((a + b) // 2 - r)'
}

# start_show for the Windows program: $ZORVANE (the .exe) under Wine, in the background,
# stderr to $WORK/stderr; sets SHOW_PID (Wine's process is the program's). NAME=VALUE
# arguments are environment assignments, the others its options.
start_wine_show() {
  local a envs=() args=()
  for a in "$@"; do
    if [[ $a =~ ^[A-Za-z_][A-Za-z0-9_]*= ]]; then envs+=("$a"); else args+=("$a"); fi
  done
  env HOME="$WINE_DIR/home" "${envs[@]}" "$WINE_BIN" "$ZORVANE" "${args[@]}" 2>"$WORK/stderr" &
  SHOW_PID=$!
}
