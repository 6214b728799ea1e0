#!/usr/bin/env bash
# check-format.sh [-i] [files...]: the C++ sources are formatted by the root .clang-format. Without
# files, every tracked source of the tree (a few seconds). With -i, formats them in place instead.
# Only C++ sources (*.cpp, *.h) are formatted: clang-format takes any other file for C++ too and
# mangles it (a CMakeLists.txt loses its paths and comments), so the rest of a list such as
# `git diff --name-only` is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run -Werror)
if [ "${1:-}" = -i ]; then
    mode=(-i)
    shift
fi
files=()
if [ $# -gt 0 ]; then
    for f in "$@"; do
        case $f in
            *.cpp | *.h) [ -f "$f" ] && files+=("$f") ;;
        esac
    done
else
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
[ ${#files[@]} -eq 0 ] && exit 0
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P 4 clang-format "${mode[@]}"; then
    echo "check-format: run scripts/check-format.sh -i on the files above" >&2
    exit 1
fi
