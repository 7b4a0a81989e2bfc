#!/usr/bin/env bash
# deb_test.sh BUILD_DIR VERSION: makes the Debian package of the build with cpack and checks it as a
# user installing it would meet it: its name, version and the Debian libraries it depends on, the
# files it puts under /usr, and, unpacked into a temporary root, the tool running on its own
# library and data.
set -euo pipefail
build="$1" version="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
unset REREZ_LIBRARY REREZ_FORCE_BUILD
fail() { echo "deb test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >cpack.log 2>&1 || fail "cpack failed: $(tail -5 cpack.log)"
deb="$work/out/rerez_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/out")"

[ "$(dpkg-deb -f "$deb" Package)" = rerez ] || fail "the package is called '$(dpkg-deb -f "$deb" Package)'"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is '$(dpkg-deb -f "$deb" Version)'"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libsleef3 libsndfile1 libsoxr0 libassimp5 libcairo2 libpulse0 liblo7; do
  [[ "$depends" == *"$library "* ]] || fail "the package does not depend on $library: $depends"
done
major="${version%%.*}"
shlibs="$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./shlibs)"
[ "$shlibs" = "librerez $major rerez (>= $version)" ] || fail "the shlibs file says '$shlibs'"

dpkg-deb -c "$deb" | awk '{print $6}' >contents.txt
for f in ./usr/lib/librerez.so.$version ./usr/lib/librerez.so.$major ./usr/lib/pkgconfig/rerez.pc \
         ./usr/lib/cmake/rerez/rerezConfig.cmake ./usr/include/rerez/rerez.h ./usr/include/rerez/rerez_loader.h \
         ./usr/bin/rerez ./usr/share/rerez/default_profile.json ./usr/share/man/man1/rerez.1 \
         ./usr/share/bash-completion/completions/rerez; do
  grep -qx -- "$f" contents.txt || fail "the package holds no $f"
done
if grep -v '^\./usr/' contents.txt | grep -q .; then fail "the package puts files outside /usr: $(grep -v '^\./usr/' contents.txt | head -3)"; fi

# unpacked, the tool loads the packaged library (its entries survived stripping) and its data
dpkg-deb -x "$deb" root
rerez="$work/root/usr/bin/rerez"
[ "$("$rerez" --version)" = "rerez $version" ] || fail "rerez --version says '$("$rerez" --version)'"
"$rerez" info >info.txt || fail "rerez info failed: $(cat info.txt)"
grep -qF "library:         $work/root/usr/lib/librerez.so.$major" info.txt || fail "rerez info loads another library: $(head -1 info.txt)"
"$rerez" analyze "$work/root/usr/share/rerez/sample_sentence.flac" -o sentence.json || fail "analyze from the package failed"
grep -q '"phonemes": \[' sentence.json || fail "no timeline"
echo "deb test: passed"
