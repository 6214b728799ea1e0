# expect.sh: sourced by the tests of the check scripts. Makes the scratch folder the cases are
# written in (removed when the test ends), writes their files, keeps the counts of passed and
# failed cases and prints the closing line.
passed=0
failed=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# expect_files [-a] <dir> [<file> <text>]...: writes each text as a line into its file below the
# folder, making the file's folders; with -a adds it to the end of a file written before.
expect_files() {
    local append=false
    if [ "$1" = -a ]; then
        append=true
        shift
    fi
    local dir=$1
    shift
    while [ $# -gt 0 ]; do
        mkdir -p "$dir/$(dirname "$1")"
        if $append; then
            printf '%s\n' "$2" >>"$dir/$1"
        else
            printf '%s\n' "$2" >"$dir/$1"
        fi
        shift 2
    done
}

# expect_run <name> <exit code> <message or ""> <command...>: runs the check; it must end with the
# exit code and print the message (or nothing when the message is empty).
expect_run() {
    local name=$1 code=$2 message=$3
    shift 3
    local out got
    out=$("$@" 2>&1)
    got=$?
    if [ "$got" != "$code" ] || { [ -n "$message" ] && ! grep -qF -- "$message" <<<"$out"; } ||
        { [ -z "$message" ] && [ -n "$out" ]; }; then
        echo "FAILED $name: exit $got (expected $code), output:"
        sed 's/^/    /' <<<"$out"
        failed=$((failed + 1))
    else
        echo "ok $name"
        passed=$((passed + 1))
    fi
}

# expect_failed <name> <why>: a case that could not run.
expect_failed() {
    echo "FAILED $1: $2"
    failed=$((failed + 1))
}

# Prints "N passed, N failed"; fails when a case failed.
expect_summary() {
    echo "$passed passed, $failed failed"
    [ "$failed" = 0 ]
}
