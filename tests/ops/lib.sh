# shellcheck shell=bash
# Helpers of the operations tests (sourced).
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
check() {
  local what=$1
  shift
  "$@" || fail "$what"
  echo "ok: $what"
}
# Waits up to 30 s for a TCP port on loopback.
waitPort() {
  for _ in $(seq 300); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# "mode owner" of a path.
modeOwner() { stat -c '%a %U' "$1"; }
