#!/bin/sh
# Builds the Debian package from a build folder, unpacks it into a temporary
# root and checks that the program, its menu entry and its icons are there
# and that the package names the Qt libraries it needs and recommends par2,
# which writes and uses the recovery data.
set -eu
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

(cd "$build" && cpack -G DEB -B "$root/out" >/dev/null)
deb=$(ls "$root"/out/kestrix_*.deb)
dpkg-deb -x "$deb" "$root/tree"

status=0
for f in usr/bin/kestrix \
         usr/share/applications/kestrix.desktop \
         usr/share/icons/hicolor/32x32/apps/kestrix.png \
         usr/share/icons/hicolor/48x48/apps/kestrix.png \
         usr/share/icons/hicolor/128x128/apps/kestrix.png \
         usr/share/icons/hicolor/scalable/apps/kestrix.svg; do
    if [ -f "$root/tree/$f" ]; then echo "ok: /$f"; else echo "MISSING: /$f"; status=1; fi
done
[ -x "$root/tree/usr/bin/kestrix" ] || { echo "/usr/bin/kestrix is not executable"; status=1; }
desktop-file-validate "$root/tree/usr/share/applications/kestrix.desktop" || status=1

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case "$depends" in
*libqt6widgets6*) ;;
*) echo "the package does not depend on libqt6widgets6"; status=1 ;;
esac
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
case "$recommends" in
*par2*) ;;
*) echo "the package does not recommend par2"; status=1 ;;
esac
exit $status
