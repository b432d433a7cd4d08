#!/bin/sh
# deb.sh CPACK BUILD_DIR SOURCE_DIR WORK VERSION: the Debian package that cpack makes from
# the install rules holds both tools, their compressed manual pages, the documentation
# with Debian's copyright and changelog, and the CMake package, all under /usr; it depends
# on what dpkg-shlibdeps finds; its vexl runs; lintian, where installed, finds no error.
set -eu
cpack=$1 build=$2 src=$3 work=$4 version=$5
rm -rf "$work"
mkdir -p "$work"
fail() {
	echo "FAIL $*" >&2
	exit 1
}
(cd "$build" && "$cpack" -G DEB -B "$work" >"$work/cpack.log" 2>&1) || {
	cat "$work/cpack.log" >&2
	fail "cpack -G DEB"
}
deb=$work/vexl_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $deb"

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||' >"$work/contents"
for file in usr/bin/vexl usr/bin/vexlin usr/share/man/man1/vexl.1.gz \
	usr/share/man/man1/vexlin.1.gz usr/share/doc/vexl/copyright \
	usr/share/doc/vexl/changelog.gz usr/share/doc/vexl/README.md usr/share/doc/vexl/NEWS.md \
	usr/share/doc/vexl/schema.md usr/lib/cmake/vexl/vexlConfig.cmake \
	usr/lib/cmake/vexl/vexlConfigVersion.cmake usr/lib/cmake/vexl/vexlGenerate.cmake; do
	grep -qx "$file" "$work/contents" || fail "the package lacks $file"
done
if grep -v '^usr/' "$work/contents" | grep .; then
	fail "files outside /usr"
fi

[ "$(dpkg-deb -f "$deb" Package)" = vexl ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libicu libstdc++6; do
	case ", $depends" in
	*", $lib"*) ;;
	*) fail "Depends names no $lib: $depends" ;;
	esac
done

dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/vexl" -b "$work/gen" c "$src/tests/install/consumer/schema"
[ -s "$work/gen/Vexlin.h" ] || fail "the packaged vexl wrote no Vexlin.h"
gzip -dc "$work/root/usr/share/man/man1/vexlin.1.gz" | grep -q "^\.TH VEXLIN 1 .*\"vexl $version\"" ||
	fail "the packaged vexlin.1 does not show version $version"

if command -v lintian >/dev/null 2>&1; then
	lintian --fail-on error "$deb" 2>"$work/lintian.err" || {
		cat "$work/lintian.err" >&2
		fail "lintian"
	}
fi
