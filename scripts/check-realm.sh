#!/usr/bin/env bash
# check-realm.sh <build dir>: the development realm (bin/realm) stands on its own servers, not on
# the tests' fixtures: none of the objects it links was compiled from a source or a header of a
# tests/ folder, and its own sources (tools/realm, its tests aside) include no other module's
# private header (a "...Int.h" outside tools/realm). Reads the link line that Ninja runs, the
# objects of every library on it and the files each object was compiled from (Ninja's deps log:
# build the realm first).
set -euo pipefail
build=$(cd "$1" && pwd)
exe=bin/realm
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
if [ -z "$source_dir" ]; then
    echo "check-realm: no source folder in $build/CMakeCache.txt" >&2
    exit 1
fi
source "$(dirname "$0")/link-objects.sh"
link_objects "$build" "$exe" check-realm
if [ ! -f "$build/$exe" ]; then
    echo "check-realm: build $exe in $build first" >&2
    exit 1
fi

# Every file an object was compiled from, relative to the source folder; the build folder's own
# files (generated sources and headers) and the system's are left out.
deps=$(ninja -C "$build" -t deps "${objects[@]}" | sed -n 's/^    //p' | sort -u |
       (cd "$build" && xargs -r realpath -m --) | sort -u |
       sed -n "s|^$source_dir/||p" | grep -v -E "^${build#"$source_dir"/}/" || true)
if [ -z "$deps" ]; then
    echo "check-realm: no dependencies recorded for $exe in $build: build it first" >&2
    exit 1
fi
status=0
bad=$(grep -E '(^|/)tests/' <<<"$deps" || true)
if [ -n "$bad" ]; then
    echo "check-realm: $exe is built from files of a tests/ folder:" >&2
    echo "$bad" | sed 's/^/  /' >&2
    status=1
fi
bad=$(cd "$source_dir" &&
      find tools/realm -path tools/realm/tests -prune -o \( -name '*.cpp' -o -name '*.h' \) \
          -type f -print | sort |
      xargs -r grep -n -E '^#include "[^"]*Int\.h"' | grep -v -E '#include "tools/realm/' || true)
if [ -n "$bad" ]; then
    echo "check-realm: tools/realm includes another module's private header:" >&2
    echo "$bad" | sed 's/^/  /' >&2
    status=1
fi
exit $status
