#!/usr/bin/env bash
# link-merged.sh <link command...>: the linker launcher of the layers' test executables
# (cmake/Qv.cmake, qv_merge_tests). Runs the link, then fails it when a global symbol has a strong
# definition in two of its inputs: the test programs merged into one executable no longer keep
# apart a module and the stand-in that replaces it, or a test's own definition of a function and
# the library's, and a static link would silently take the first it meets.
set -euo pipefail
"$@"
out=
inputs=()
previous=
for arg in "$@"; do
    [ "$previous" = -o ] && out=$arg
    case $arg in
        *.a | *.o) inputs+=("$arg") ;;
    esac
    previous=$arg
done
# "nm -A" prefixes each symbol with its file ("lib.a:member.o: name T ..."): a symbol defined
# strongly (a capital type other than U, V, W) in more than one input file.
clashes=$(nm -A -P -g --defined-only "${inputs[@]}" 2>/dev/null |
          awk '$3 ~ /^[TDBRGSC]$/ {
                   file = $1; sub(/:[^:]*:$/, "", file); sub(/:$/, "", file)
                   if (!(($2, file) in seen)) { seen[$2, file]; count[$2]++; where[$2] = where[$2] " " file }
               }
               END { for (s in count) if (count[s] > 1) print s ":" where[s] }')
if [ -n "$clashes" ]; then
    echo "link-merged: ${out:-the program} takes a symbol from two of its inputs:" >&2
    echo "$clashes" | head -20 | sed 's/^/  /' >&2
    rm -f "$out"
    exit 1
fi
