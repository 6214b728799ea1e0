#!/usr/bin/env bash
# check-broadcasts.sh [source dir]: every UI broadcast id (0x10000001 to 0x1000ffff, the frame
# system's FRAME_MSG_BROADCAST_FIRST and up) is named once, in its sender's public header, so that
# renumbering a sender breaks every receiver at compile time. A header may hold such an id only as
# a definition ("NAME = 0x1000...", an enum entry or a constant), no two definitions name the same
# id, and no internal header ("NameInt.h") or tests/ folder defines one. A source file (.cpp)
# names its ids through the headers: it holds no such literal outside its comments.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

find . \( -name 'build*' -o -name '.*' ! -name . \) -prune -o \( -name '*.h' -o -name '*.cpp' \) \
    -type f -print | sed 's|^\./||' | sort | awk '
function fail(message) {
    printf "check-broadcasts: %s\n", message > "/dev/stderr"
    status = 1
}
{
    path = $0
    header = path ~ /\.h$/
    private_header = path ~ /(^|\/)[^\/]*Int\.h$/ || path ~ /(^|\/)tests\//
    lineno = 0
    while ((getline line < path) > 0) {
        ++lineno
        code = line
        sub(/\/\/.*/, "", code)
        rest = code
        while (match(rest, /0[xX]1000[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F]/)) {
            id = tolower(substr(rest, RSTART, RLENGTH))
            before = substr(rest, 1, RSTART - 1)
            after = substr(rest, RSTART + RLENGTH)
            rest = after
            if (before ~ /[0-9A-Za-z_]$/ || after ~ /^[0-9a-fA-F]/ || id == "0x10000000")
                continue
            where = path ":" lineno
            if (!header) {
                fail(sprintf("%s: UI broadcast %s as a number; name it through its sender'"'"'s header", where, id))
                continue
            }
            if (!match(before, /[A-Za-z_][A-Za-z0-9_]* *= *$/)) {
                fail(sprintf("%s: UI broadcast %s outside a definition", where, id))
                continue
            }
            name = substr(before, RSTART)
            sub(/ *= *$/, "", name)
            if (private_header)
                fail(sprintf("%s: UI broadcast %s (%s) defined in a private header; its sender'"'"'s public header declares it", where, id, name))
            if (id in defined)
                fail(sprintf("%s is defined twice: %s and %s (%s)", id, defined[id], where, name))
            else
                defined[id] = where " (" name ")"
        }
    }
    close(path)
}
END { exit status }
'
