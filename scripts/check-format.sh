#!/usr/bin/env bash
# check-format.sh [files...]: the C++ sources are formatted by the root .clang-format. Without
# arguments, every tracked source of the tree (a few seconds).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
[ ${#files[@]} -eq 0 ] && exit 0
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P 4 clang-format --dry-run -Werror; then
    echo "check-format: run clang-format -i on the files above" >&2
    exit 1
fi
