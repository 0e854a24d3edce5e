#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Debian package as a desktop will read it. Builds the package
# from a build folder (or takes a .deb), unpacks it into a temporary root and
# checks
#   - that every file is there and of its kind: the program an ELF executable
#     whose libraries resolve and which starts (--version, without a
#     display), the icons PNGs of the sizes their folders say and an SVG;
#   - that what the entries name is installed: Exec, Icon, MIME types, the
#     metainfo's desktop entry and binary;
#   - that the desktop entry, the MIME definitions, the service menus and
#     the metainfo are valid, and the MIME types come out as meant;
#   - that the package depends on the Qt libraries it needs and recommends
#     Qt's Wayland plugin, and not par2, which the program does not run;
#   - that the licence and the version are one: the copyright file in
#     Debian's machine-readable form names GPL-3+, the metainfo
#     GPL-3.0-or-later, and the package, --version, the changelog's newest
#     entry, the man page and the metainfo's newest release one version.
# Exit status 77 (skipped) when a tool it needs is missing.
#
#   check-package.sh BUILD_DIR|PACKAGE.deb MIME_TYPE_OF
# MIME_TYPE_OF prints the type Qt's MIME database gives a file name.
set -eu
source=$1
mime_type_of=$2

tools="dpkg-deb dpkg-parsechangelog desktop-file-validate appstreamcli update-mime-database xmllint identify file ldd timeout"
case "$source" in *.deb) ;; *) tools="$tools cpack" ;; esac
missing=""
for tool in $tools; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
system_mime=/usr/share/mime/packages/freedesktop.org.xml
[ -f "$system_mime" ] || missing="$missing $system_mime"
if [ -n "$missing" ]; then
    echo "SKIPPED: needs$missing (tools/install-deps.sh installs them)"
    exit 77
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-package-XXXXXX")
trap 'rm -rf "$root"' EXIT

case "$source" in
*.deb) deb=$source ;;
*)
    (cd "$source" && cpack -G DEB -B "$root/out" >/dev/null)
    deb=$(ls "$root"/out/kestrix_*.deb)
    ;;
esac
tree=$root/tree
dpkg-deb -x "$deb" "$tree"
version=$(dpkg-deb -f "$deb" Version)
upstream=${version%%-*}

status=0
fail() {
    echo "FAILED: $*"
    status=1
}

# The value of KEY in [GROUP] of a desktop-entry file.
desktop_value() { # file group key
    awk -v group="[$2]" -v key="$3" '
        /^\[/ { in_group = ($0 == group); next }
        in_group && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$1"
}

# What in a desktop-entry file is no group, key or comment, and groups or
# keys given twice.
keyfile_errors() { # file
    awk '
        /^[ \t]*$/ || /^#/ { next }
        /^\[[^][]+\]$/ {
            if (seen_group[$0]++) print FILENAME ":" NR ": group " $0 " twice"
            group = $0; next
        }
        /^[A-Za-z0-9-]+(\[[^]]+\])?=/ {
            key = $0; sub(/=.*/, "", key)
            if (group == "") print FILENAME ":" NR ": key " key " before any group"
            if (seen_key[group, key]++) print FILENAME ":" NR ": key " key " twice in " group
            next
        }
        { print FILENAME ":" NR ": no group, key or comment: " $0 }
    ' "$1"
}

# An Exec line's program must be installed by the package.
check_exec() { # what exec
    what=$1
    # shellcheck disable=SC2086
    set -- $2 "" && program=$1
    case "$program" in
    /*) installed=$tree$program ;;
    *) installed=$tree/usr/bin/$program ;;
    esac
    if [ -z "$program" ]; then fail "$what: no Exec"
    elif [ ! -f "$installed" ] || [ ! -x "$installed" ]; then
        fail "$what: Exec names '$program', which the package does not install"
    fi
}

# An Icon name must be an icon the package installs.
check_icon() { # what icon
    case "$2" in
    "") fail "$1: no Icon" ;;
    /*) [ -f "$tree$2" ] || fail "$1: Icon $2 is not installed" ;;
    *)
        found=$(find "$tree/usr/share/icons" -path "*/apps/$2.*" \( -name '*.png' -o -name '*.svg' \) 2>/dev/null | head -1)
        [ -n "$found" ] || fail "$1: Icon '$2' names no icon the package installs"
        ;;
    esac
}

# --- the files
for f in usr/bin/kestrix usr/libexec/kestrix/kestrix-window \
         usr/share/applications/kestrix.desktop \
         usr/share/icons/hicolor/32x32/apps/kestrix.png \
         usr/share/icons/hicolor/48x48/apps/kestrix.png \
         usr/share/icons/hicolor/128x128/apps/kestrix.png \
         usr/share/icons/hicolor/scalable/apps/kestrix.svg \
         usr/share/mime/packages/kestrix.xml \
         usr/share/kio/servicemenus/kestrix.desktop \
         usr/share/kio/servicemenus/kestrix-join.desktop \
         usr/share/metainfo/org.example.kestrix.metainfo.xml \
         usr/share/man/man1/kestrix.1.gz \
         usr/share/bash-completion/completions/kestrix \
         usr/share/doc/kestrix/copyright \
         usr/share/doc/kestrix/changelog.gz \
         usr/share/lintian/overrides/kestrix; do
    if [ -f "$tree/$f" ]; then echo "ok: /$f"; else fail "/$f is missing"; fi
done

# --- the program: an executable whose libraries resolve, and which runs
program=$tree/usr/bin/kestrix
if [ -f "$program" ]; then
    [ -x "$program" ] || fail "/usr/bin/kestrix is not executable"
    case "$(file -b "$program")" in
    ELF*executable*) ;;
    *) fail "/usr/bin/kestrix is no executable: $(file -b "$program")" ;;
    esac
    if ! libraries=$(ldd "$program" 2>&1); then
        fail "ldd cannot read /usr/bin/kestrix: $libraries"
    elif echo "$libraries" | grep -q 'not found'; then
        fail "libraries of /usr/bin/kestrix not found: $(echo "$libraries" | grep 'not found' | tr -s ' \t' ' ')"
    fi
    # Without a display: --version needs none.
    if answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$program" --version 2>&1); then
        # The GNU form: the name and version on the first line, the licence below.
        [ "${answer%%
*}" = "kestrix (Kestrix) $upstream" ] ||
            fail "kestrix --version says '$answer', not 'kestrix (Kestrix) $upstream'"
        echo "ok: kestrix --version: $answer"
    else
        fail "kestrix --version did not run (status $?): $answer"
    fi
fi

# --- the icons: of the kind and size their folders say
for size in 32 48 128; do
    icon=$tree/usr/share/icons/hicolor/${size}x${size}/apps/kestrix.png
    [ -f "$icon" ] || continue
    kind=$(identify -format '%m %w %h\n' "$icon" 2>/dev/null | head -1) || kind=""
    [ "$kind" = "PNG $size $size" ] || fail "the ${size}x${size} icon is '${kind:-not an image}', not 'PNG $size $size'"
done
svg=$tree/usr/share/icons/hicolor/scalable/apps/kestrix.svg
if [ -f "$svg" ]; then
    [ "$(file -b --mime-type "$svg")" = image/svg+xml ] || fail "the scalable icon is $(file -b "$svg"), not SVG"
    xmllint --noout "$svg" || fail "the scalable icon is no well-formed XML"
fi

# --- the MIME types: valid definitions, and the types file names get
ours=$tree/usr/share/mime/packages/kestrix.xml
mime=$root/mime # the package's definitions with the system's own, as installed
own=$root/own   # the package's alone
if [ -f "$ours" ]; then
    xmllint --noout "$ours" || fail "kestrix.xml is no well-formed XML"
    mkdir -p "$mime/packages" "$own/packages"
    cp "$system_mime" "$ours" "$mime/packages/"
    cp "$ours" "$own/packages/"
    # update-mime-database reports bad definitions (on standard output) but
    # exits 0 all the same.
    for db in "$mime" "$own"; do
        complaints=$(update-mime-database "$db" 2>&1 | grep -i -E 'error|fail|warning|invalid|unknown' || :)
        [ -z "$complaints" ] || fail "update-mime-database: $complaints"
    done
    # The definitions say weights decide first, then the longest pattern: so
    # every other type's pattern that ends in .001 (an archiver's *.7z.001)
    # must outweigh ours. Qt and GLib try the longest suffix first, where the
    # weight never gets to decide, so only the database itself shows it.
    ours_001=$(awk -F: '$2 == "application/x-kestrix-numbered-volume" && $3 == "*.001" { print $1 }' "$mime/globs2")
    if [ -z "$ours_001" ]; then
        fail "no *.001 pattern for application/x-kestrix-numbered-volume"
    else
        awk -F: -v ours="$ours_001" '
            $3 ~ /\.001$/ && $2 != "application/x-kestrix-numbered-volume" && $1 + 0 <= ours + 0 {
                print "the weight " ours " of *.001 is not below the " $1 " of " $3 " (" $2 ")"
            }' "$mime/globs2" >"$root/weights"
        [ ! -s "$root/weights" ] || fail "$(cat "$root/weights")"
        grep -q ':application/x-7z-compressed:\*\.7z\.001$' "$mime/globs2" ||
            fail "the system's database has no *.7z.001 to test the weight against"
    fi
    # A file manager asks by name; case does not matter, and an archiver's
    # own first volume stays its archive.
    answers=$(XDG_DATA_HOME=$root/no-home XDG_DATA_DIRS=$root "$mime_type_of" \
        data-001.ch1 DATA-002.CH1 data-001.ch2 movie.mkv.001 backup.7z.001 movie.mkv.002)
    for expected in "data-001.ch1 application/x-kestrix-piece" \
                    "DATA-002.CH1 application/x-kestrix-piece" \
                    "data-001.ch2 application/x-kestrix-named-piece" \
                    "movie.mkv.001 application/x-kestrix-numbered-volume" \
                    "backup.7z.001 application/x-7z-compressed" \
                    "movie.mkv.002 application/octet-stream"; do
        echo "$answers" | grep -qxF "$expected" ||
            fail "MIME type: expected '$expected', got '$(echo "$answers" | grep -F "${expected%% *} ")'"
    done
fi
# Defined by the package, or by the system's database.
is_mime_type() { [ -f "$mime/$1.xml" ]; }
is_own_mime_type() { [ -f "$own/$1.xml" ]; }

# --- the desktop entry
entry=$tree/usr/share/applications/kestrix.desktop
if [ -f "$entry" ]; then
    desktop-file-validate "$entry" || fail "desktop-file-validate kestrix.desktop"
    exec=$(desktop_value "$entry" "Desktop Entry" Exec)
    check_exec kestrix.desktop "$exec"
    case " $exec " in *" %f "*) ;; *) fail "kestrix.desktop: Exec '$exec' takes no file (%f)" ;; esac
    check_icon kestrix.desktop "$(desktop_value "$entry" "Desktop Entry" Icon)"
    types=$(desktop_value "$entry" "Desktop Entry" MimeType)
    [ -n "$types" ] || fail "kestrix.desktop names no MimeType"
    for type in $(echo "$types" | tr ';' ' '); do
        is_own_mime_type "$type" || fail "kestrix.desktop: MimeType $type is not defined by the package"
    done
fi

# --- the service menus (KDE): desktop-file-validate knows no Type=Service,
# so the format and what each action names are checked here.
check_service_menu() { # file, the action's Name, its --page, the types it is for
    menu=$tree/usr/share/kio/servicemenus/$1
    [ -f "$menu" ] || return 0
    errors=$(keyfile_errors "$menu")
    [ -z "$errors" ] || fail "$errors"
    [ "$(desktop_value "$menu" "Desktop Entry" Type)" = Service ] || fail "$1: Type is not Service"
    case ";$(desktop_value "$menu" "Desktop Entry" X-KDE-ServiceTypes);" in
    *";KonqPopupMenu/Plugin;"*) ;;
    *) fail "$1: X-KDE-ServiceTypes lacks KonqPopupMenu/Plugin (older file managers need it)" ;;
    esac
    [ "$(desktop_value "$menu" "Desktop Entry" MimeType)" = "$4" ] ||
        fail "$1: MimeType is '$(desktop_value "$menu" "Desktop Entry" MimeType)', not '$4'"
    for type in $(echo "$4" | tr ';' ' '); do
        [ "$type" = all/allfiles ] || is_mime_type "$type" || fail "$1: MimeType $type is defined nowhere"
    done
    actions=$(desktop_value "$menu" "Desktop Entry" Actions)
    [ -n "$actions" ] || fail "$1: no Actions"
    for action in $(echo "$actions" | tr ';' ' '); do
        grep -qxF "[Desktop Action $action]" "$menu" || { fail "$1: no group for action $action"; continue; }
        name=$(desktop_value "$menu" "Desktop Action $action" Name)
        exec=$(desktop_value "$menu" "Desktop Action $action" Exec)
        [ "$name" = "$2" ] || fail "$1: action $action is called '$name', not '$2'"
        check_exec "$1" "$exec"
        case " $exec " in *" --page=$3 %f "*) ;; *) fail "$1: Exec '$exec' does not open %f on the $3 page" ;; esac
        check_icon "$1" "$(desktop_value "$menu" "Desktop Action $action" Icon)"
    done
    echo "ok: service menu $1"
}
check_service_menu kestrix.desktop "Chop with Kestrix" chop "all/allfiles;"
check_service_menu kestrix-join.desktop "Join with Kestrix" join \
    "application/x-kestrix-piece;application/x-kestrix-named-piece;application/x-kestrix-numbered-volume;"

# --- the metainfo
metainfo=$tree/usr/share/metainfo/org.example.kestrix.metainfo.xml
if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
    # The metainfo among what it describes: the desktop entry it launches.
    appstreamcli validate-tree --no-net "$tree" || fail "appstreamcli validate-tree"
    value() { xmllint --xpath "string($1)" "$metainfo"; }
    [ "$(value /component/id)" = org.example.kestrix ] || fail "metainfo: the id is not its file's name"
    launchable=$(value '/component/launchable[@type="desktop-id"]')
    [ -f "$tree/usr/share/applications/$launchable" ] || fail "metainfo: launchable '$launchable' is not installed"
    binary=$(value /component/provides/binary)
    if [ -z "$binary" ] || [ ! -x "$tree/usr/bin/$binary" ]; then
        fail "metainfo: binary '$binary' is not installed"
    fi
    count=$(value 'count(/component/provides/mediatype)')
    [ "$count" -gt 0 ] || fail "metainfo: provides no media types"
    i=1
    while [ "$i" -le "$count" ]; do
        type=$(value "/component/provides/mediatype[$i]")
        is_own_mime_type "$type" || fail "metainfo: media type $type is not defined by the package"
        i=$((i + 1))
    done
    newest=$(value '/component/releases/release[1]/@version')
    [ "$newest" = "$upstream" ] || fail "metainfo: the newest release is $newest, the package $upstream"
    [ "$(value /component/project_license)" = GPL-3.0-or-later ] ||
        fail "metainfo: project_license is '$(value /component/project_license)', not GPL-3.0-or-later"
    [ -n "$(value /component/metadata_license)" ] || fail "metainfo: no metadata_license"
fi

# --- the licence and the version
copyright=$tree/usr/share/doc/kestrix/copyright
if [ -f "$copyright" ]; then
    head -n 1 "$copyright" | grep -qxF "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
        fail "copyright: not in Debian's machine-readable format"
    awk '/^Files: \*$/ { files = 1; next } files && /^License:/ { print $2; exit }' "$copyright" |
        grep -qxF "GPL-3+" || fail "copyright: the files (*) are not under GPL-3+"
    grep -qF '/usr/share/common-licenses/GPL-3' "$copyright" || fail "copyright: does not point to the GPL-3 text"
fi
changelog=$tree/usr/share/doc/kestrix/changelog.gz
if [ -f "$changelog" ]; then
    gzip -dc "$changelog" >"$root/changelog" || fail "changelog.gz is no gzip file"
    entry=$(dpkg-parsechangelog -l "$root/changelog" -S Version 2>&1) || fail "changelog: $entry"
    [ "$entry" = "$version" ] || fail "the changelog's newest entry is '$entry', the package $version"
    # Its date is the release's date in the metainfo and the man page.
    released=$(date -u -d "$(dpkg-parsechangelog -l "$root/changelog" -S Date)" +%F)
    if [ -f "$metainfo" ]; then
        listed=$(xmllint --xpath 'string(/component/releases/release[1]/@date)' "$metainfo")
        [ "$listed" = "$released" ] || fail "the metainfo's newest release is of $listed, the changelog's of $released"
    fi
    # gzip -n: no name or time stamp, so the same source gives the same bytes.
    [ "$(od -An -tx1 -j4 -N4 "$changelog" | tr -d ' ')" = 00000000 ] || fail "changelog.gz carries a time stamp"
fi
page=$tree/usr/share/man/man1/kestrix.1.gz
if [ -f "$page" ]; then
    title=$(gzip -dc "$page" | grep -m1 '^\.TH ') || title=""
    case "$title" in
    *"\"Kestrix $upstream\""*) ;;
    *) fail "the man page's title line is '$title', not of Kestrix $upstream" ;;
    esac
    case "$title" in *@*) fail "the man page has an unfilled field: $title" ;; esac
    [ -z "${released:-}" ] || case "$title" in
    *"\"$released\""*) ;;
    *) fail "the man page's title line is not dated $released: $title" ;;
    esac
fi
# --- what the package depends on
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case "$depends" in
*libqt6widgets6*) ;;
*) fail "the package does not depend on libqt6widgets6" ;;
esac
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
case ", $recommends," in
*", qt6-wayland,"*) ;;
*) fail "the package does not recommend qt6-wayland" ;;
esac
case ", $recommends," in
*", par2,"* | *"| par2,"* | *", par2 |"*) fail "the package recommends par2, which it does not run" ;;
esac

[ $status -eq 0 ] && echo "PASSED: $(basename "$deb")"
exit $status
