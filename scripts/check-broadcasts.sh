#!/usr/bin/env bash
# check-broadcasts.sh [source dir]: every UI broadcast id (0x10000001 to 0x1000ffff, the frame
# system's FRAME_MSG_BROADCAST_FIRST and up) is named once, in its sender's public header, so that
# renumbering a sender breaks every receiver at compile time. A header may hold such an id only as
# a definition ("NAME = 0x1000...", an enum entry or a constant), no two definitions name the same
# id, and no internal header ("NameInt.h") or tests/ folder defines one. A source file (.cpp)
# names its ids through the headers: it holds no such literal outside its comments.
#
# Payloads: the header that defines an id declares what travels with it beside it
# (FRAME_BROADCAST_PAYLOAD or FRAME_BROADCAST_QUERY, engine/frame/FrameBroadcast.h), every id, a
# message without payload as FrameNoPayload. The program's code (not its tests) sends a broadcast
# only through its typed send: no "...Broadcast(NAME, ...)" or "...broadcast(NAME, ...)" call
# whose payload is not FrameBroadcastPack<NAME>(...). A receiver reads a payload through
# FrameBroadcastRead: in a "case NAME:" of
# a typed broadcast, or in the function a "{NAME, Handler}" row of the same file names, no cast of
# the payload ("payload" or "p1") and no FrameMsgValue or GmViewMsgWord/GmViewMsgFloat of it. A
# receiver that hands the payload to a helper which casts it is not seen.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

find . \( -name 'build*' -o -name '.*' ! -name . \) -prune -o \( -name '*.h' -o -name '*.cpp' \) \
    -type f -print | sed 's|^\./||' | sort | awk '
function fail(message) {
    printf "check-broadcasts: %s\n", message > "/dev/stderr"
    status = 1
}
function strip(line) {
    sub(/\/\/.*/, "", line)
    return line
}
# Pass 1: the definitions of ids and the declarations of payloads.
function scan_definitions(path,    header, private_header, lineno, line, code, rest, id, before, after, where, name) {
    header = path ~ /\.h$/
    private_header = path ~ /(^|\/)[^\/]*Int\.h$/ || path ~ /(^|\/)tests\//
    lineno = 0
    while ((getline line < path) > 0) {
        ++lineno
        code = strip(line)
        if (header && code !~ /^ *#/ && match(code, /FRAME_BROADCAST_(PAYLOAD|QUERY)\( *[A-Za-z_][A-Za-z0-9_]*/)) {
            name = substr(code, RSTART, RLENGTH)
            sub(/^[^(]*\( */, "", name)
            if (name in typed_at)
                fail(sprintf("the payload of %s is declared twice: %s and %s:%d", name, typed_at[name], path, lineno))
            if (!(name in typed) || name_path[name] == path) {
                typed[name] = path
                typed_at[name] = path ":" lineno
            }
        }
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
            name_path[name] = path
            name_at[name] = where
            name_id[name] = id
        }
    }
    close(path)
}
function typed_name(name) {
    return (name in typed) && (name in name_path)
}
# Pass 2: sends and reads of typed payloads by hand in the program'"'"'s code.
function scan_uses(path,    n, line, i, rest, name, handler, code, inside, what) {
    n = 0
    while ((getline line < path) > 0)
        text[++n] = strip(line)
    close(path)
    delete handlers
    for (i = 1; i <= n; ++i) {
        rest = text[i]
        while (match(rest, /\{ *[A-Za-z_][A-Za-z0-9_]* *, *[A-Za-z_][A-Za-z0-9_]*/)) {
            name = substr(rest, RSTART, RLENGTH)
            rest = substr(rest, RSTART + RLENGTH)
            handler = name
            sub(/^\{ */, "", name)
            sub(/ *,.*$/, "", name)
            sub(/^.*, */, "", handler)
            if (typed_name(name))
                handlers[handler] = name
        }
    }
    inside = ""
    for (i = 1; i <= n; ++i) {
        code = text[i]
        rest = code
        while (match(rest, /[Bb]roadcast[A-Za-z]*\( *[A-Za-z_][A-Za-z0-9_]* *,/)) {
            name = substr(rest, RSTART, RLENGTH)
            rest = substr(rest, RSTART + RLENGTH)
            sub(/^[^(]*\( */, "", name)
            sub(/ *,$/, "", name)
            if (typed_name(name) && rest !~ /^ *FrameBroadcastPack</)
                fail(sprintf("%s:%d: %s sent by hand; send it with its declared payload (FrameBroadcastSend or its sender'"'"'s typed send)", path, i, name))
        }
        if (match(code, /^ *case +[A-Za-z_][A-Za-z0-9_]* *:/)) {
            name = substr(code, RSTART, RLENGTH)
            sub(/^ *case +/, "", name)
            sub(/ *:$/, "", name)
            inside = typed_name(name) ? name : (inside != "" && code ~ /^ *case [^:]*: *$/ && text[i - 1] ~ /^ *case [^:]*: *$/ ? inside : "")
        } else if (code ~ /^ *default *:/ || code ~ /^}/) {
            inside = ""
        } else if (code ~ /^[A-Za-z].*\) *\{ *$/ && match(code, /[A-Za-z_][A-Za-z0-9_]*(<[^>]*>)? *\(/)) {
            what = substr(code, RSTART, RLENGTH)
            sub(/(<[^>]*>)? *\($/, "", what)
            inside = (what in handlers) ? handlers[what] : ""
        }
        if (inside != "" && (code ~ /_cast<[^>]*> *\( *(payload|p1) *\)/ ||
                             code ~ /FrameMsgValue\( *(payload|p1) *\)/ ||
                             code ~ /GmViewMsg(Word|Float)\( *(payload|p1) *,/))
            fail(sprintf("%s:%d: %s'"'"'s payload read by hand; read it with FrameBroadcastRead<%s>", path, i, inside, inside))
    }
}
{ paths[++count] = $0 }
END {
    for (i = 1; i <= count; ++i)
        scan_definitions(paths[i])
    for (name in name_path)
        if (!(name in typed))
            fail(sprintf("%s: UI broadcast %s (%s) has no declared payload; declare it with FRAME_BROADCAST_PAYLOAD beside the id", name_at[name], name_id[name], name))
    for (name in typed)
        if (!(name in name_path) || name_path[name] != typed[name])
            fail(sprintf("%s: the payload of %s is declared away from its id", typed_at[name], name))
    for (i = 1; i <= count; ++i)
        if (paths[i] !~ /(^|\/)tests\// && paths[i] != "engine/frame/FrameBroadcast.h")
            scan_uses(paths[i])
    exit status
}
'
