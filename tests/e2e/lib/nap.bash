# The clock and a pause without starting a process: the scripts poll every 50 ms, beside
# other tests on a busy machine, and a process a poll cost more than the show they watch.
# Sourced by common.bash and by the sound server libraries, which the bench uses alone.
if ! declare -F nap >/dev/null; then
  now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $(( t / 1000 )); }
  exec {NAP_FD}<> <(:)  # a pipe no one writes to: reading it with a time limit waits
  nap() { read -r -t "$1" -u "$NAP_FD" _ || true; }
fi
