#!/usr/bin/env bash
# The programs as installed: `cmake --install` into a temporary DESTDIR, then
# both programs run from there as a user would run them, and the files beside
# them (desktop entry, metainfo, icons, man pages, completion, help pages)
# checked with the tools a distribution checks them with.
#   installed-tree.sh BUILD_DIR SOURCE_DIR VERSION GUI(ON|OFF) [CONVERT(ON|OFF)]
set -euo pipefail

build=$1
source=$2
version=$3
gui=$4
convert=${5:-OFF}

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-installed-XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
prefix=/usr
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

check_eq() {  # what, expected, actual
    if [[ "$2" != "$3" ]]; then fail "$1: expected \"$2\", got \"$3\""; fi
}

DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$work/install.log"
bin=$root$prefix/bin
share=$root$prefix/share

# A home of its own: settings, state and cache go there, and only there.
export HOME=$work/home
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_DATA_HOME VELMORA_REGISTRY
export VELMORA_DRIVE_ROOTS=$work/no-drives

programs_expected="veziz"
[[ $gui == ON ]] && programs_expected="velmora-veziz veziz"
check_eq "programs installed" "$programs_expected" "$(ls "$bin" | sort | xargs)"
# Names, sizes, modes and times of the programs' folder and what it holds.
programs_folder() { find "$bin" -printf '%P %s %m %T@\n' | sort; }
bin_before=$(programs_folder)

# --- veziz ---
check_eq "veziz --version" "veziz $version" "$("$bin/veziz" --version)"
player=$work/player
"$bin/veziz" demo-player "$player" >"$work/demo.out" 2>"$work/demo.err" || fail "veziz demo-player: $(cat "$work/demo.err")"
audio=$(cat "$work/demo.out")
check_eq "demo player's audio directory" "$player/_system/media/audio" "$audio"
if "$bin/veziz" rebuild "$audio" >"$work/rebuild.out" 2>"$work/rebuild.err"; then
    grep -q "33 of 33 song files catalogued, 2 play lists with 11 entries" "$work/rebuild.out" ||
        fail "veziz rebuild said: $(cat "$work/rebuild.out")"
else
    fail "veziz rebuild: $(cat "$work/rebuild.err")"
fi
[[ $("$bin/veziz" list "$audio" | wc -l) == 34 ]] || fail "veziz list: not 33 songs"
"$bin/veziz" list --help | grep -q "^usage: veziz list AUDIO_DIR" || fail "veziz list --help"

# --- the converter module, loaded by the installed veziz from lib/.../velmora-veziz ---
if [[ $convert == ON ]]; then
    modules=$(cd "$root$prefix" && find . -name velmora-convert.so | sed 's|^\./||')
    [[ $modules == lib/*velmora-veziz/velmora-convert.so ]] || fail "converter module installed as: ${modules:-nothing}"
    if "$bin/veziz" copy "$audio" "$source/tests/fixtures/convert/tagged_cover.flac" --convert \
        >"$work/convert.out" 2>"$work/convert.err"; then
        check_eq "veziz copy --convert" "Copied 1 song (1 converted to MP3)" "$(cat "$work/convert.out")"
        [[ -f $audio/tagged_cover.mp3 ]] || fail "the converted song is not on the player"
    else
        fail "veziz copy --convert: $(cat "$work/convert.err")"
    fi
fi

# --- man pages and completion ---
man1=$share/man/man1
for page in veziz.1.gz ${gui/ON/velmora-veziz.1.gz}; do
    [[ $page == OFF ]] && continue
    if [[ ! -f $man1/$page ]]; then
        fail "man page $page not installed"
        continue
    fi
    warnings=$(zcat "$man1/$page" | LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 2>&1) || fail "groff $page"
    [[ -z $warnings ]] || fail "groff warns about $page: $warnings"
    zgrep -q "$version" "$man1/$page" || fail "$page does not name version $version"
done
# Every command veziz lists is described in its man page and completed.
commands=$("$bin/veziz" --help | awk '/^commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { exit }')
[[ $(wc -w <<<"$commands") -ge 8 ]] || fail "veziz --help lists too few commands: $commands"
completion=$share/bash-completion/completions/veziz
for command in $commands; do
    zgrep -Eq "^\.B[IR]? ${command//-/\\\\-}( |$)" "$man1/veziz.1.gz" ||
        fail "veziz.1 does not describe the command $command (add it to data/man/veziz.1.in)"
done
if [[ -f /usr/share/bash-completion/bash_completion ]]; then
    complete_words() {  # the words bash offers for the command line "$@" (the last word being typed)
        PATH=$bin:$PATH bash -c '
            source /usr/share/bash-completion/bash_completion
            source "$0"
            COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
            COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
            _veziz veziz "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
            printf "%s\n" "${COMPREPLY[@]}" | sort | xargs' "$completion" "$@"
    }
    check_eq "completion of the commands" "$(xargs -n1 <<<"$commands" | sort | xargs)" "$(complete_words veziz '')"
    check_eq "completion of \"re\"" "rebuild refresh" "$(complete_words veziz re)"
    check_eq "completion of --engine" "embedded shell" "$(complete_words veziz list --engine '')"
    check_eq "completion of list's options" "--engine --help --json" "$(complete_words veziz list --)"
else
    fail "bash-completion is not installed (scripts/setup.sh installs it)"
fi

# --- the window and what a desktop needs ---
if [[ $gui == ON ]]; then
    check_eq "velmora-veziz --version" "Velmora Veziz $version" "$(QT_QPA_PLATFORM=offscreen "$bin/velmora-veziz" --version)"
    QT_QPA_PLATFORM=offscreen "$bin/velmora-veziz" --help | grep -q "PLAYER" || fail "velmora-veziz --help"

    desktop=$share/applications/velmora-veziz.desktop
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
    exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [[ -x $bin/$exec_program ]] || fail "the desktop entry's Exec ($exec_program) is not an installed program"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [[ -f $share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no scalable icon $icon"
    for size in 16 32 48 128 256; do
        png=$share/icons/hicolor/${size}x${size}/apps/$icon.png
        [[ $(file -b "$png" 2>/dev/null) == "PNG image data, $size x $size,"* ]] || fail "icon $png"
    done
    metainfo=$(ls "$share"/metainfo/*.metainfo.xml)
    appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 || fail "appstreamcli validate: $(cat "$work/appstream.log")"
    grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's releases lack $version"
    grep -q "<launchable type=\"desktop-id\">velmora-veziz.desktop</launchable>" "$metainfo" || fail "metainfo launchable"

    # The installed window, started as the menu starts it (with the demo player),
    # opens its help pages where it looks for them (../share/velmora-veziz/help
    # from the program): the help viewer of the settings is a script that notes
    # what it was given.
    help=$share/velmora-veziz/help
    [[ -f $help/index.html ]] || fail "no help pages in $help"
    for page in "$source"/docs/help/*.html; do
        [[ -f $help/$(basename "$page") ]] || fail "help page $(basename "$page") not installed"
    done
    show_help=(--show-help)
    cat >"$work/viewer" <<VIEWER
#!/bin/sh
printf '%s\n' "\$@" >"$work/viewer.args.tmp" && mv "$work/viewer.args.tmp" "$work/viewer.args"
VIEWER
    chmod +x "$work/viewer"
    mkdir -p "$HOME/.config/velmora-veziz"
    printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\software\\Velmora Veziz\\Settings]\r\n"HelpViewer"="%s"\r\n' \
        "$work/viewer" >"$HOME/.config/velmora-veziz/registry.reg"
    QT_QPA_PLATFORM=offscreen "$bin/$exec_program" "${show_help[@]}" "$player" >"$work/window.log" 2>&1 &
    window=$!
    # Up to 60 s for the help page.
    for _ in $(seq 1 600); do
        [[ -f $work/viewer.args ]] && break
        kill -0 "$window" 2>/dev/null || break
        sleep 0.1
    done
    kill "$window" 2>/dev/null || fail "the window ended by itself: $(cat "$work/window.log")"
    wait "$window" 2>/dev/null || true
    if [[ -f $work/viewer.args ]]; then
        shown=$(head -n1 "$work/viewer.args")
        check_eq "the help page the window opened" "$(realpath "$help/index.html")" "$(realpath -m "${shown#file://}")"
    else
        fail "the window opened no help page: $(cat "$work/window.log")"
    fi
fi

# Nothing was written beside the programs.
check_eq "the programs' folder after the runs" "$bin_before" "$(programs_folder)"
leftovers=$(cd "$root" && find . -newer "$work/install.log" ! -type d)
[[ -z $leftovers ]] || fail "files written into the installed tree: $leftovers"

if ((failures > 0)); then
    echo "installed tree: $failures checks failed" >&2
    exit 1
fi
echo "installed tree: all checks passed"
