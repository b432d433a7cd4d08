#!/bin/sh
# install-deps.sh [-n] build|test: installs with apt-get the Debian 12 packages that the
# build (build) or the build and the suite (test) need and that are missing. With -n it
# prints the list instead and installs nothing. Runs as root, or through sudo.
set -eu

# The dev preset configures the suite too, hence GoogleTest; a build with
# -DBUILD_TESTING=OFF needs all but libgtest-dev.
build="cmake ninja-build g++ libicu-dev nlohmann-json3-dev libsimdjson-dev libgtest-dev"
# The target toolchains, clang-tidy for the C gate, the checkers of the manual pages and
# of the Debian package, and what the suite fetches through: npm (playwright-core,
# ESLint and TypeScript from the npm registry), the Go module proxy (staticcheck) over
# HTTPS, git for the old schemas of a revision, and Maven, which fetches the Java gate's
# Error Prone from Maven Central.
test="clang clang-tidy libclang-rt-14-dev valgrind openjdk-17-jdk-headless nodejs npm
      chromium python3 mandoc lintian dpkg-dev file git ca-certificates maven"

list=false
if [ "${1-}" = -n ]; then
	list=true
	shift
fi
case "${1-}" in
build) want=$build ;;
test) want="$build $test" ;;
*)
	echo "usage: $0 [-n] build|test" >&2
	exit 2
	;;
esac

if $list; then
	for pkg in $want; do echo "$pkg"; done
	[ "$1" = build ] || echo golang-go
	exit 0
fi

need=""
for pkg in $want; do
	case $pkg in
	# Node.js and npm may come from another source than Debian's packages.
	nodejs) command -v node >/dev/null 2>&1 && continue ;;
	npm) command -v npm >/dev/null 2>&1 && continue ;;
	esac
	dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
done
# Go: the one on the PATH or under /usr/local/go, else Debian's.
if [ "$1" = test ] && ! command -v go >/dev/null 2>&1 && [ ! -x /usr/local/go/bin/go ]; then
	need="$need golang-go"
fi

[ -n "$need" ] || exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
# The build takes no recommended package; the suite takes them as a desktop would, for
# Chromium's fonts and the like.
recommends=--no-install-recommends
[ "$1" = build ] || recommends=
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $recommends $need >/dev/null
