# expect.sh: sourced by the tests of the check scripts. Keeps the counts of passed and failed
# cases and prints the closing line.
passed=0
failed=0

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
