#!/usr/bin/env bash
# Starts or stops the private X display of a test run.
#   xvfb.sh start WINE_DIR   starts Xvfb, writes WINE_DIR/xvfb.pid and xvfb.display
#   xvfb.sh stop WINE_DIR    stops it by its PID
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?wine folder}
mkdir -p "$dir"
pidfile=$dir/xvfb.pid
dispfile=$dir/xvfb.display

stop() {
  if [ -f "$pidfile" ]; then
    local pid
    pid=$(cat "$pidfile")
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$pidfile" "$dispfile"
  fi
}

case $cmd in
start)
  stop # a display left over by an interrupted run
  fdfile=$(mktemp)
  # Xvfb picks a free display number and writes it to descriptor 3.  Its own
  # descriptors are detached from the test runner's pipes.
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
    3>"$fdfile" </dev/null >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    [ -s "$fdfile" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "xvfb: Xvfb exited at start" >&2; exit 1; }
    sleep 0.1
  done
  if [ ! -s "$fdfile" ]; then
    kill "$pid" 2>/dev/null || true
    echo "xvfb: no display within 10 s" >&2
    exit 1
  fi
  echo "$pid" >"$pidfile"
  echo ":$(tr -d '\n' <"$fdfile")" >"$dispfile"
  rm -f "$fdfile"
  echo "xvfb: display $(cat "$dispfile"), pid $pid"
  ;;
stop)
  stop
  echo "xvfb: stopped"
  ;;
*)
  echo "usage: xvfb.sh start|stop WINE_DIR" >&2
  exit 2
  ;;
esac
