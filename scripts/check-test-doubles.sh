#!/usr/bin/env bash
# check-test-doubles.sh <build dir>: nothing built from a tests/ folder (test doubles, loopback
# servers, test controls), nothing of GoogleTest and not the stand-ins' call recorder is linked into
# Qv.exe. Reads the link line that Ninja runs and the objects of every library on it.
set -euo pipefail
build=$1
exe=bin/Qv.exe
source "$(dirname "$0")/link-objects.sh"
link_objects "$build" "$exe" check-test-doubles
if [ ${#objects[@]} -lt 10 ] || [ ! -f "$build/$exe" ]; then
    echo "check-test-doubles: build $exe in $build first" >&2
    exit 1
fi
bad=$(printf '%s\n' "${objects[@]}" | grep -E '(^|/)tests/' || true)
if [ -n "$bad" ]; then
    echo "check-test-doubles: $exe links code of a tests/ folder:" >&2
    echo "$bad" | sed 's/^/  /' >&2
    exit 1
fi
symbols=$(nm -C "$build/$exe")
if grep -q -E ' testing::|gtest' <<<"$symbols"; then
    echo "check-test-doubles: $exe links GoogleTest" >&2
    exit 1
fi
# The recorder's own calls: the quiet one of the program defines only the stand-ins' calls.
if grep -q -E ' T (StubTakeCalls|StubSetObserver|StubDroppedCalls)\(' <<<"$symbols"; then
    echo "check-test-doubles: $exe links the stand-ins' call recorder (platform/stub/Stub.cpp)" >&2
    exit 1
fi
