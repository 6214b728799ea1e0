#!/usr/bin/env bash
# check-realm-test.sh: check-realm.sh against small projects with a planted fault each. Every case
# writes a realm (tools/realm) on a server library and a tests/ folder beside them, adds or
# replaces the files of the case, builds it (one project folder for all, configured once: the
# compiler's checks are most of the time), runs the check and compares its exit code and message
# with what the case expects.
set -uo pipefail
check=$(cd "$(dirname "$0")/.." && pwd)/check-realm.sh
# shellcheck source=scripts/tests/expect.sh
source "$(dirname "$0")/expect.sh"

# expect <name> <exit code> <message or ""> <links of the realm> [<file> <text>]...
expect() {
    local name=$1 code=$2 message=$3 links=$4
    shift 4
    local dir=$scratch/project
    rm -rf "${dir:?}"/{srv,mod,tools}
    mkdir -p "$dir/srv" "$dir/mod/tests" "$dir/tools/realm"
    cat >"$dir/CMakeLists.txt" <<SRC
cmake_minimum_required(VERSION 3.25)
project(realm_check LANGUAGES CXX)
include_directories(\${PROJECT_SOURCE_DIR})
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY \${PROJECT_BINARY_DIR}/bin)
add_library(servers STATIC srv/Server.cpp)
add_library(fixture STATIC mod/tests/Fixture.cpp)
add_executable(realm tools/realm/main.cpp)
target_link_libraries(realm PRIVATE $links)
SRC
    printf '%s\n' '#pragma once' 'int Serve();' >"$dir/srv/Server.h"
    printf '%s\n' '#include "srv/Server.h"' 'int Serve() { return 0; }' >"$dir/srv/Server.cpp"
    printf '%s\n' '#pragma once' 'int Fixture();' >"$dir/mod/tests/Fixture.h"
    printf '%s\n' '#include "mod/tests/Fixture.h"' 'int Fixture() { return 1; }' \
        >"$dir/mod/tests/Fixture.cpp"
    printf '%s\n' '#pragma once' 'int Private();' >"$dir/mod/ModInt.h"
    printf '%s\n' '#pragma once' 'inline int Own() { return 0; }' >"$dir/tools/realm/RealmInt.h"
    printf '%s\n' '#include "srv/Server.h"' '#include "tools/realm/RealmInt.h"' '' \
        'int main() { return Serve() + Own(); }' >"$dir/tools/realm/main.cpp"
    expect_files "$dir" "$@"
    if { [ ! -f "$dir/build/build.ninja" ] &&
        ! cmake -S "$dir" -B "$dir/build" -G Ninja >/dev/null; } ||
        ! cmake --build "$dir/build" --target realm >/dev/null; then
        expect_failed "$name" "the project does not build"
        return
    fi
    expect_run "$name" "$code" "$message" "$check" "$dir/build"
}

# The realm on its server library, with a private header of its own.
expect realm_pass 0 "" servers
expect links_a_fixture 1 "check-realm: bin/realm is built from files of a tests/ folder:" \
    "servers fixture" \
    tools/realm/main.cpp "$(printf '%s\n' '#include "srv/Server.h"' \
        'int Fixture();' 'int main() { return Serve() + Fixture(); }')"
expect includes_a_fixture_header 1 "  mod/tests/Fixture.h" servers \
    tools/realm/main.cpp "$(printf '%s\n' '#include "mod/tests/Fixture.h"' \
        '#include "srv/Server.h"' 'int main() { return Serve(); }')"
# A server header that reaches into a tests/ folder brings it into the realm too.
expect server_header_reaches_tests 1 "  mod/tests/Fixture.h" servers \
    srv/Server.h "$(printf '%s\n' '#pragma once' '#include "mod/tests/Fixture.h"' 'int Serve();')"
expect includes_a_private_header 1 \
    "check-realm: tools/realm includes another module's private header:" servers \
    tools/realm/main.cpp "$(printf '%s\n' '#include "mod/ModInt.h"' '#include "srv/Server.h"' \
        'int main() { return Serve(); }')"

expect_summary
