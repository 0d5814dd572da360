#!/usr/bin/env bash
# The helpers of the end-to-end cases. Each tests/e2e/*_cases.sh defines its cases as functions named
# case_NAME and ends with `run_case "$@"`; CTest runs it as: AREA_cases.sh NAME BIN_DIR. The case runs in a
# fresh scratch directory with these helpers:
#   cli ARGS...              runs zembrix-cli; its stdout, stderr and exit status ($status) are kept
#   expect STATUS OUT ERR    the last run's exit status, stdout and stderr (exact; trailing newlines dropped)
#   expect_err_has TEXT      the last run's stderr contains TEXT
#   expect_bytes FILE FMT    FILE holds exactly the bytes printf FMT makes
#   expect_same A B          files A and B are byte for byte the same
#   expect_missing FILE      FILE does not exist
#   serve_sim ARGS...        starts zembrix-sim ARGS on the link $PWD/port (output in sim.out, pid in $sim_pid)
#                            and waits for it to say it is ready
#   wait_ready FILE          waits until the simulator writing FILE says "ready" (false after 10 s)
# ZEMBRIX_BIN is the directory of the built programs (zembrix-cli, zembrix-sim); E2E_FIXTURES is
# tests/fixtures; $meta/stdout and $meta/stderr hold the last run's output.
set -u
# The program's own texts are what the C locale shows; a case that wants another language asks for it.
export LC_ALL=C LANGUAGE=
E2E_FIXTURES=$(cd "$(dirname "${BASH_SOURCE[0]}")/../fixtures" && pwd)
export E2E_FIXTURES
failures=0
status=0
meta=

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cli() {
  "$ZEMBRIX_BIN/zembrix-cli" "$@" >"$meta/stdout" 2>"$meta/stderr"
  status=$?
  # Also kept in a file, for runs in a subshell (a pipeline, a ulimit).
  echo "$status" >"$meta/status"
  echo "+ zembrix-cli $* -> $status" >&2
}

expect() {
  local out err
  status=$(cat "$meta/status")
  out=$(cat "$meta/stdout")
  err=$(cat "$meta/stderr")
  [[ $status == "$1" ]] || fail "exit status $status, expected $1"
  [[ $out == "$2" ]] || fail "stdout was [$out], expected [$2]"
  [[ $err == "$3" ]] || fail "stderr was [$err], expected [$3]"
}

# words FILE.hex FIRST COUNT: the 14-bit PIC words an Intel HEX file holds there, as hex text (unset
# words 3FFF).
words() {
  python3 - "$@" <<'PY'
import sys
data, base = {}, 0
for line in open(sys.argv[1]):
    line = line.strip()
    if not line.startswith(':'): continue
    b = bytes.fromhex(line[1:]); n, addr, kind = b[0], b[1] << 8 | b[2], b[3]
    if kind == 4: base = (b[4] << 8 | b[5]) << 16
    if kind == 0:
        for i in range(n): data[base + addr + i] = b[4 + i]
first, count = int(sys.argv[2], 16), int(sys.argv[3])
print(' '.join('%04X' % (((data.get(2*w+1, 0x3F) << 8) | data.get(2*w, 0xFF)) & 0x3FFF) for w in range(first, first + count)))
PY
}

expect_err_has() {
  grep -qF -- "$1" "$meta/stderr" || fail "stderr [$(cat "$meta/stderr")] lacks [$1]"
}

expect_bytes() {
  # shellcheck disable=SC2059 # the expected bytes are given as a printf format
  printf "$2" >"$meta/expected"
  cmp -s "$1" "$meta/expected" || fail "$1 differs from the expected bytes"
}

expect_same() {
  cmp -s "$1" "$2" || fail "$1 and $2 differ"
}

expect_missing() {
  [[ ! -e $1 ]] || fail "$1 exists"
}

# run_case NAME BIN_DIR: runs case_NAME in a scratch directory; the exit status is 1 when a check failed.

wait_ready() {
  local _
  for _ in $(seq 200); do
    grep -qs '^ready' "$1" && return 0
    sleep 0.05
  done
  return 1
}

# shellcheck disable=SC2120 # the arguments are the simulator's, and many cases give none
serve_sim() {
  # The old output goes first: the new simulator truncates it only once it runs, and a "ready" left from
  # the one before would let a command reach for the port too early.
  rm -f sim.out
  "$ZEMBRIX_BIN/zembrix-sim" --link "$PWD/port" "$@" >sim.out 2>&1 &
  # shellcheck disable=SC2034 # the cases stop it
  sim_pid=$!
  wait_ready sim.out || fail "zembrix-sim did not start: $(cat sim.out)"
}

run_case() {
  local name=$1
  export ZEMBRIX_BIN=$2
  declare -F "case_$name" >/dev/null || {
    echo "no case $name in $0" >&2
    exit 2
  }
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/zembrix-e2e-XXXXXX")
  # What the helpers keep lives apart from the case's files, so a case can list its directory.
  meta=$(mktemp -d "${TMPDIR:-/tmp}/zembrix-e2e-meta-XXXXXX")
  # shellcheck disable=SC2064 # the directories are fixed now
  trap "rm -rf '$work' '$meta'" EXIT
  cd "$work" || exit 1
  "case_$name"
  exit $((failures > 0))
}
