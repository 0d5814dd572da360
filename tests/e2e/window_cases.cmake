# The window program's information options: they answer without a display.
if(TARGET zembrix)
  zembrix_e2e(window_help_and_version_need_no_display [=[for option in --help -h; do env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$ZEMBRIX_BIN/zembrix" $option > out.txt 2> err.txt; s=$?; [[ $s == 0 ]] || fail "$option gave $s: $(cat err.txt)"; grep -q '^Usage: zembrix \[FILE\]' out.txt || fail "$option printed: $(cat out.txt)"; done; env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$ZEMBRIX_BIN/zembrix" --version > out.txt 2> err.txt; s=$?; [[ $s == 0 ]] || fail "--version gave $s"; grep -Eq '^zembrix [0-9]+\.[0-9]+\.[0-9]+$' out.txt || fail "--version printed: $(cat out.txt)"; [[ ! -s err.txt ]] || fail "stderr: $(cat err.txt)"]=])
endif()
