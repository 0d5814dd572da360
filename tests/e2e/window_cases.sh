#!/usr/bin/env bash
# The window program's information options: they answer without a display.
# shellcheck source=run_case.sh
source "$(dirname "${BASH_SOURCE[0]}")/run_case.sh"

case_window_help_and_version_need_no_display() {
  # A build without the window has no zembrix to ask.
  [[ -x $ZEMBRIX_BIN/zembrix ]] || exit 77
  for option in --help -h; do env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$ZEMBRIX_BIN/zembrix" "$option" > out.txt 2> err.txt; s=$?; [[ $s == 0 ]] || fail "$option gave $s: $(cat err.txt)"; grep -q '^Usage: zembrix \[FILE\]' out.txt || fail "$option printed: $(cat out.txt)"; done; env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$ZEMBRIX_BIN/zembrix" --version > out.txt 2> err.txt; s=$?; [[ $s == 0 ]] || fail "--version gave $s"; grep -Eq '^zembrix [0-9]+\.[0-9]+\.[0-9]+$' out.txt || fail "--version printed: $(cat out.txt)"; [[ ! -s err.txt ]] || fail "stderr: $(cat err.txt)"
}

run_case "$@"
