# shellcheck shell=bash
# Waits for the real-window checks, sourced after their --inside dispatch:
#   . "$(dirname "$0")/waits.sh"
# Their loops look ten times a second, for up to minutes, while up to twenty
# of these checks run beside the other tests. A grep, a $(...) subshell and a
# sleep at each turn cost a few milliseconds of CPU apiece, which the other
# tests need; nothing here starts a process once the file is sourced.

# A pipe this shell holds open at both ends: nothing is ever written to it
# and it never ends, so a read on it lasts exactly its timeout.
exec {nap_fd}<> <(:)
# nap: waits a tenth of a second. Should the read end early, sleep takes
# over rather than the loop spinning.
nap() { read -r -t 0.1 -u "$nap_fd" || (($? > 128)) || sleep 0.1; }

# poll TENTHS COMMAND [ARG...]: runs COMMAND until it succeeds, a tenth of a
# second apart, TENTHS times, then once more; fails if it never did.
poll() {
  local tenths=$1 i
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    nap
  done
  "$@"
}

# count_lines [-x] FILE TEXT: sets `lines` to how many lines of FILE start
# with TEXT, or are TEXT with -x (as grep -c "^TEXT" or grep -cx count them);
# a FILE not there has none. has_line [-x] FILE TEXT: FILE has such a line.
count_lines() {
  local rest='*' all=() line
  if [ "$1" = -x ]; then rest=''; shift; fi
  lines=0
  # One read of the whole file (read takes it a line at a time); a last line
  # still being written, without its newline, counts as grep counts it.
  { mapfile -t all <"$1"; } 2>/dev/null || true
  for line in "${all[@]}"; do
    if [[ $line == "$2"$rest ]]; then lines=$((lines + 1)); fi
  done
}
has_line() { count_lines "$@"; [ "$lines" -gt 0 ]; }
