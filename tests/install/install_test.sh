#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR VERSION C_COMPILER: installs the build into a temporary
# prefix, moves the installed tree, and uses it from outside the source tree as a user would: the
# tool (library and data found relative to itself, the overrides, a removed data folder), a host
# project built with CMake's find_package and one built with pkg-config.
set -euo pipefail
build="$1" source="$2" version="$3" cc="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
unset REREZ_LIBRARY REREZ_FORCE_BUILD
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
prefix="$work/moved"
libdir="$(dirname "$(find "$prefix" -name "librerez.so.$version")")"

# the files, the SONAME and its links, the tool's run path
major="${version%%.*}"
for f in "$libdir/librerez.so" "$libdir/librerez.so.$major" "$libdir/pkgconfig/rerez.pc" \
         "$libdir/cmake/rerez/rerezConfig.cmake" "$libdir/cmake/rerez/rerezConfigVersion.cmake" \
         "$prefix/include/rerez/rerez.h" "$prefix/include/rerez/rerez_entries.h" \
         "$prefix/include/rerez/rerez_loader.h" "$prefix/include/rerez/rerez_version.h" \
         "$prefix/bin/rerez" "$prefix/share/rerez/default_profile.json" "$prefix/share/rerez/sample_sentence.flac" \
         "$prefix/share/man/man1/rerez.1" "$prefix/share/bash-completion/completions/rerez"; do
  [ -e "$f" ] || fail "'$f' was not installed"
done
[ "$(readlink "$libdir/librerez.so.$major")" = "librerez.so.$version" ] || fail "librerez.so.$major is not a link to librerez.so.$version"
readelf -d "$libdir/librerez.so.$version" | grep -q "Library soname: \[librerez.so.$major\]" || fail "the SONAME is not librerez.so.$major"
readelf -d "$prefix/bin/rerez" | grep -Eq 'R(UN)?PATH.*\[\$ORIGIN/\.\./lib[^:]*\]' || fail "the tool's run path is not \$ORIGIN/../lib"
if grep -rqa "$build" "$libdir" "$prefix/share" "$prefix/include"; then fail "the installed tree names the build folder"; fi
grep -q "analyze" "$prefix/share/man/man1/rerez.1" || fail "the man page does not describe analyze"
grep -q "REREZ_VERSION_STRING \"$version\"" "$prefix/include/rerez/rerez_version.h" || fail "rerez_version.h is not $version"

# the tool: its version, its library and data found relative to itself
rerez="$prefix/bin/rerez"
[ "$("$rerez" --version)" = "rerez $version" ] || fail "rerez --version says '$("$rerez" --version)'"
"$rerez" info | grep -qF "library:         $libdir/librerez.so.$major" || fail "rerez info loads another library: $("$rerez" info | head -1)"
cp "$prefix/share/rerez/sample_sentence.flac" sentence.flac
"$rerez" analyze sentence.flac || fail "analyze with the installed profile failed"
grep -q '"phonemes": \[' sentence.timeline.json || fail "no timeline"
# REREZ_LIBRARY and --profile override
if REREZ_LIBRARY="$work/nowhere/librerez.so" "$rerez" info 2>err.txt; then fail "REREZ_LIBRARY was not used"; fi
grep -q "nowhere/librerez.so" err.txt || fail "a missing REREZ_LIBRARY is not named: $(cat err.txt)"
cp "$prefix/share/rerez/default_profile.json" profile.json
rm -r "$prefix/share/rerez"
if "$rerez" analyze sentence.flac 2>err.txt; then fail "analyze ran without its data"; fi
[ "$(wc -l <err.txt)" = 1 ] && grep -qF "$prefix/share/rerez/default_profile.json" err.txt ||
  fail "a removed data folder is not one line naming where the tool looked: $(cat err.txt)"
"$rerez" analyze sentence.flac --profile profile.json -o other.json || fail "--profile did not override"

# a host project with find_package: the version it asks for, rerez::rerez, the loader header
cmake -S "$source/tests/consumer" -B with-cmake -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" >/dev/null
cmake --build with-cmake >/dev/null
for program in consumer consumer_cpp; do
  [ "$(with-cmake/$program)" = "ok $version" ] || fail "the CMake host's $program failed"
done
if cmake -S "$source/tests/consumer" -B too-new -DCMAKE_PREFIX_PATH="$prefix" -DREREZ_WANTED=$((major + 1)).0 \
     >/dev/null 2>&1; then
  fail "find_package accepted a major version it is not"
fi

# a host built with pkg-config
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --modversion rerez)" = "$version" ] || fail "rerez.pc says $(pkg-config --modversion rerez)"
# shellcheck disable=SC2046
"$cc" -std=c99 -o with-pkg-config "$source/tests/consumer/consumer.c" $(pkg-config --cflags --libs rerez) \
  -Wl,-rpath,"$(pkg-config --variable=libdir rerez)"
[ "$(./with-pkg-config)" = "ok $version" ] || fail "the pkg-config host failed"

# bash finds the completion where bash-completion looks under the prefix
XDG_DATA_DIRS="$prefix/share" bash -c 'source /usr/share/bash-completion/bash_completion; __load_completion rerez &&
  complete -p rerez' | grep -q " rerez$" || fail "bash-completion does not find the completion of rerez"
complete_words() {
  bash -c 'source "$1/share/bash-completion/completions/rerez"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _rerez; echo "${COMPREPLY[*]}"' - "$prefix" "$@"
}
[ "$(complete_words "$rerez" an)" = "analyze" ] || fail "the completion of 'rerez an' is '$(complete_words "$rerez" an)'"
[ "$(complete_words "$rerez" analyze x.wav --pro)" = "--profile" ] || fail "the completion of --pro is not --profile"
[ -z "$(complete_words "$rerez" analyze -o "")" ] || fail "after -o the completion offers words instead of files"
echo "install test: passed"
