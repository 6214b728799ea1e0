#!/usr/bin/env bash
# check-tables.sh [source dir]: the product's function tables and stand-ins keep to their places.
# 1. A file-local stand-in (a static or anonymous-namespace function whose name carries "Stub" or
#    that calls the stand-in recorder) lives only in a "NameStub.cpp" or "NameStubs.cpp", so that
#    landing its owner deletes one file.
# 2. A table of functions (`const …World/…Procs/…Hooks/…Ops name = {`) names no function that its
#    own folder defines for others: calls within a folder are direct. File-local adapters the table
#    is built from are fine.
# Reads the product's sources (not tests/, bench/, fuzz/ or tools/) as the formatter leaves them:
# definitions start in column 0, bodies are indented, an anonymous namespace opens with
# "namespace {" and closes with "}   // namespace".
# The files below still break a rule and are being converted; the check passes over them, and
# fails once one of them keeps every rule, so that the list only shrinks.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

pending=()
if [ -n "${CHECK_TABLES_PENDING+set}" ]; then
    read -r -a pending <<<"$CHECK_TABLES_PENDING"
fi

sources=$(find . \( -name 'build*' -o -name '.*' ! -name . -o -name tests -o -name bench \
    -o -name fuzz -o -name tools \) -prune -o -name '*.cpp' -type f -print | sed 's|^\./||' | sort)
if [ -z "$sources" ]; then
    exit 0
fi

# Two passes over the same list: the first collects each folder's functions for others, the second
# reads the stand-ins and the tables.
# shellcheck disable=SC2016  # awk's own variables
printf '%s\n' "$sources" | awk -v pending="${pending[*]}" '
# Reports a broken rule, or notes it for a pending file.
function fault(path, message) {
    if (path in pending_file) {
        offends[path] = 1
        return
    }
    printf "check-tables: %s\n", message > "/dev/stderr"
    status = 1
}
function dir_of(path,    d) { d = path; return sub(/\/[^\/]*$/, "", d) ? d : "." }
# The function a column-0 line defines or starts to define, or "".
function defined_name(line,    name) {
    if (line !~ /^[A-Za-z_]/ || line ~ /^(namespace|using|typedef|template|struct|class|enum|union|return|extern)/ || line ~ /^[^(]*=/ || line ~ /;[ \t]*(\/\/.*)?$/)
        return ""
    if (!match(line, /[A-Za-z_][A-Za-z0-9_:]*\(/))
        return ""
    name = substr(line, RSTART, RLENGTH - 1)
    return name ~ /::/ ? "" : name
}
# The names a table row lists: bare identifiers and designated ones (".Field = Name"); lambdas and
# calls name nothing.
function table_names(line, path, where,    rest, item, n, i, items) {
    rest = line
    sub(/\/\/.*/, "", rest)
    gsub(/\.[A-Za-z_][A-Za-z0-9_]* *= */, "", rest)
    n = split(rest, items, ",")
    for (i = 1; i <= n; ++i) {
        item = items[i]
        gsub(/^[ \t{]+|[ \t};]+$/, "", item)
        if (item !~ /^[A-Za-z_][A-Za-z0-9_]*$/ || item == "nullptr")
            continue
        if ((dir_of(path) SUBSEP item) in shared) {
            fault(path, "the table at " where " names " item ", a function of its own folder (" shared[dir_of(path) SUBSEP item] "): call it directly")
        }
    }
}
{ files[++count] = $0 }
END {
    status = 0
    n = split(pending, names, " ")
    for (i = 1; i <= n; ++i)
        pending_file[names[i]] = 1
    for (f = 1; f <= count; ++f) {
        path = files[f]; anon = 0; lineno = 0
        while ((getline line < path) > 0) {
            ++lineno
            if (line ~ /^namespace *\{/) { anon = 1; continue }
            if (anon && line ~ /^\}.*namespace/) { anon = 0; continue }
            if (anon || line ~ /^static /)
                continue
            name = defined_name(line)
            if (name != "")
                shared[dir_of(path) SUBSEP name] = path ":" lineno
        }
        close(path)
    }
    for (f = 1; f <= count; ++f) {
        path = files[f]; anon = 0; lineno = 0; local = ""; in_table = 0
        home = path ~ /(^|\/)[^\/]*Stubs?\.cpp$/
        while ((getline line < path) > 0) {
            ++lineno
            if (line ~ /^namespace *\{/) { anon = 1; continue }
            if (anon && line ~ /^\}.*namespace/) { anon = 0; continue }
            if (line ~ /^[A-Za-z_]/ || line ~ /^\}/)
                local = ""
            if (in_table) {
                table_names(line, path, path ":" table_line)
                if (line ~ /\};/)
                    in_table = 0
                continue
            }
            if (line ~ /^(static )?(constexpr |const )+[A-Za-z0-9_]*(World|Procs|Hooks|Ops) [A-Za-z0-9_]+ *= *\{/) {
                table_line = lineno
                rest = substr(line, index(line, "{"))
                if (rest ~ /\};/) { table_names(rest, path, path ":" table_line); continue }
                table_names(rest, path, path ":" table_line)
                in_table = 1
                continue
            }
            if (home)
                continue
            name = defined_name(line)
            if (name != "" && (anon || line ~ /^static /))
                local = name
            if (name != "" && local != "" && name ~ /Stub/) {
                fault(path, name " is a stand-in outside a stand-in file: " path ":" lineno)
            }
            if (local != "" && line ~ /StubRecordf?\(/ && !(path SUBSEP local in told)) {
                told[path SUBSEP local] = 1
                fault(path, local " records as a stand-in outside a stand-in file: " path ":" lineno)
            }
        }
        close(path)
    }
    for (path in pending_file)
        if (!(path in offends)) {
            printf "check-tables: %s keeps every rule now: take it off the pending list\n", path > "/dev/stderr"
            status = 1
        }
    exit status
}
'
