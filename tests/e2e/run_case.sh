#!/usr/bin/env bash
# Runs one end-to-end case: a shell snippet executed in a fresh scratch directory, with helpers to run the
# programs and check what they did. Usage: run_case.sh BIN_DIR CASE_FILE
#   cli ARGS...              runs zembrix-cli; its stdout, stderr and exit status ($status) are kept
#   expect STATUS OUT ERR    the last run's exit status, stdout and stderr (exact; trailing newlines dropped)
#   expect_err_has TEXT      the last run's stderr contains TEXT
#   expect_bytes FILE FMT    FILE holds exactly the bytes printf FMT makes
#   expect_same A B          files A and B are byte for byte the same
#   expect_missing FILE      FILE does not exist
# ZEMBRIX_BIN is the directory of the built programs (zembrix-cli, zembrix-sim).
set -u
# The program's own texts are what the C locale shows; a case that wants another language asks for it.
export LC_ALL=C LANGUAGE=
export ZEMBRIX_BIN=$1
case_file=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/zembrix-e2e-XXXXXX")
# What the helpers keep lives apart from the case's files, so a case can list its directory.
meta=$(mktemp -d "${TMPDIR:-/tmp}/zembrix-e2e-meta-XXXXXX")
trap 'rm -rf "$work" "$meta"' EXIT
cd "$work" || exit 1

failures=0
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

expect_err_has() {
  grep -qF -- "$1" "$meta/stderr" || fail "stderr [$(cat "$meta/stderr")] lacks [$1]"
}

expect_bytes() {
  # shellcheck disable=SC2059
  printf "$2" >"$meta/expected"
  cmp -s "$1" "$meta/expected" || fail "$1 differs from the expected bytes"
}

expect_same() {
  cmp -s "$1" "$2" || fail "$1 and $2 differ"
}

expect_missing() {
  [[ ! -e $1 ]] || fail "$1 exists"
}

# shellcheck disable=SC1090
source "$case_file"
exit $((failures > 0))
