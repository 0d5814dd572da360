#!/usr/bin/env bash
# Usage: install_tree.sh BUILD_DIR VERSION. Installs the build into a scratch prefix and checks it.
set -u
build=$1
version=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/zembrix-install-XXXXXX")
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$root/usr" >/dev/null || fail "cmake --install"
share=$root/usr/share
for f in bin/zembrix-cli bin/zembrix-sim share/zembrix/devices/avr_socket.chp \
  share/applications/org.zembrix.Zembrix.desktop share/metainfo/org.zembrix.Zembrix.metainfo.xml \
  share/icons/hicolor/scalable/apps/org.zembrix.Zembrix.svg share/icons/hicolor/256x256/apps/org.zembrix.Zembrix.png \
  share/man/man1/zembrix.1 share/man/man1/zembrix-cli.1 share/man/man1/zembrix-sim.1 \
  share/bash-completion/completions/zembrix-cli share/bash-completion/completions/zembrix-sim \
  share/bash-completion/completions/zembrix share/locale/en/LC_MESSAGES/zembrix.mo \
  share/locale/ru/LC_MESSAGES/zembrix.mo lib/udev/rules.d/60-zembrix-ftdi.rules; do
  [[ -e $root/usr/$f ]] || fail "not installed: $f"
done
if [[ -e $root/usr/bin/zembrix || -e $build/bin/zembrix ]]; then
  [[ -x $root/usr/bin/zembrix ]] || fail "not installed: bin/zembrix"
fi

desktop-file-validate "$share/applications/org.zembrix.Zembrix.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$share/metainfo/org.zembrix.Zembrix.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate: $(appstreamcli validate --no-net --pedantic "$share/metainfo/org.zembrix.Zembrix.metainfo.xml")"
for page in zembrix zembrix-cli zembrix-sim; do
  warnings=$(man -l -Tutf8 "$share/man/man1/$page.1" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man $page: $warnings"
done

for program in zembrix zembrix-cli zembrix-sim; do
  [[ -x $root/usr/bin/$program ]] || continue
  out=$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/$program" --version 2>&1)
  [[ $out == "$program $version" ]] || fail "$program --version printed [$out]"
done

# The udev rule matches FTDI's vendor and is one rule line (udev takes no continuation here).
rule=$root/usr/lib/udev/rules.d/60-zembrix-ftdi.rules
if [[ $(grep -cv '^#' "$rule") != 1 ]] || ! grep -q 'ATTR{idVendor}=="0403"' "$rule"; then
  fail "udev rule: [$(cat "$rule")]"
fi

# No catalogue beside the installed program: it comes from the data directories.
listed=$(XDG_DATA_HOME=$root/none XDG_DATA_DIRS=$share "$root/usr/bin/zembrix-cli" devices 2>&1)
grep -q $'^ATmega8\tATmega8\t' <<<"$listed" || fail "installed zembrix-cli devices: [$listed]"
for f in completion/zembrix-cli completion/zembrix-sim completion/zembrix; do
  bash -n "$share/bash-completion/completions/${f#completion/}" || fail "bash -n $f"
done
if [[ -r /usr/share/bash-completion/bash_completion ]]; then
  got=$(PATH=$root/usr/bin:$PATH bash -c 'source /usr/share/bash-completion/bash_completion
    source "$1"; COMP_WORDS=(zembrix-cli wr); COMP_CWORD=1; COMP_LINE="zembrix-cli wr"; COMP_POINT=14
    _zembrix_cli; echo "${COMPREPLY[*]}"' _ "$share/bash-completion/completions/zembrix-cli")
  [[ $got == write ]] || fail "completion of 'wr' gave [$got]"
fi
# The catalogue beside the installed program's bin/ is found without the data directories, also once the
# tree has been moved elsewhere.
mv "$root/usr" "$root/moved"
listed=$(HOME=$root/none XDG_DATA_HOME=$root/none XDG_DATA_DIRS=$root/none "$root/moved/bin/zembrix-cli" devices 2>&1)
grep -q $'^ATmega8\tATmega8\t' <<<"$listed" || fail "moved tree's zembrix-cli devices: [$listed]"
exit $((failures > 0))
