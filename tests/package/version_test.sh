#!/usr/bin/env bash
# The version has one source, the CMake project version: quorvel --version,
# debian/changelog and the AppStream release agree with it, and the check
# that the package build runs fails when the changelog or the release differ.
# version_test.sh SOURCE_DIR PROJECT_VERSION QUORVEL
set -euo pipefail
source=$1
version=$2
quorvel=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d /tmp/quorvel-version.XXXXXX)
trap 'rm -rf "$work"' EXIT

said=$(env -u DISPLAY "$quorvel" --version) || fail "quorvel --version failed"
[ "$said" = "quorvel $version" ] || fail "quorvel --version says '$said', the project is $version"
"$source/debian/check-version" || fail "debian/check-version finds a disagreement"

# A copy of what the check reads, then each of the two drifting away.
copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/debian" "$work/tree/desktop"
  cp "$source/CMakeLists.txt" "$work/tree/"
  cp "$source/debian/check-version" "$source/debian/changelog" "$work/tree/debian/"
  cp "$source"/desktop/*.metainfo.xml "$work/tree/desktop/"
}
copy
"$work/tree/debian/check-version" || fail "the check fails on an unchanged copy"
sed -i "1s/(${version//./\\.})/(${version}.1)/" "$work/tree/debian/changelog"
! "$work/tree/debian/check-version" 2>/dev/null || fail "a changelog of another version passes the check"
copy
sed -i "0,/<release version=\"${version//./\\.}\"/s//<release version=\"${version}.1\"/" \
  "$work/tree/desktop/"*.metainfo.xml
! "$work/tree/debian/check-version" 2>/dev/null || fail "an AppStream release of another version passes the check"
echo "version: $version everywhere"
