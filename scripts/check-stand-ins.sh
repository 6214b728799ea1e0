#!/usr/bin/env bash
# check-stand-ins.sh [source dir]: every stand-in (a "NameStub.cpp" or "NameStubs.cpp" outside a
# tests/ folder) lives with its owner, so that landing the module deletes one file. A function
# that a stand-in defines belongs to the folder its name's prefix names below (the longest prefix
# that matches, followed by a capital, a digit or nothing), or else to the stand-in's own folder.
# It must be defined in a stand-in of that folder, declared only in that folder (or the tests/
# folder under it), and defined nowhere else. Reads the sources as the formatter leaves them:
# declarations and definitions start in column 0, bodies and continued lines are indented.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# "prefixes: owner folder", one module each.
owners=(
    "AccountCli AcctCli: qv/account"
    "Agent Ag: engine/agent"
    "AgentCommander: qv/ui/game"
    "Av: qv/agentview"
    "CharCli: qv/char/cli"
    "CommCli: qv/comm"
    "Const: qv/const"
    "Cps: qv/composite"
    "Diag: net/diaglib"
    "ErrReport: base/os/win32/exe/errdump"
    "Friend: qv/friend"
    "Gc: qv/net/cli"
    "Gm: qv/ui/game"
    "Gr: engine/gr"
    "GuildCli: qv/guild/cli"
    "ItemCli: qv/item"
    "Lang: qv/lang"
    "Ld: qv/ui/loading"
    "Map: engine/map"
    "MapSound: engine/map/sound"
    "MapWindow: qv/ui/game/map"
    "MissionCli: qv/mission"
    "Model Mdl: engine/model"
    "ModelImpostor ModelImpostors: engine/model/mdlimpostor"
    "MdlTexSetEffectModel MdlTexRebuildEffectModel MdlTexSetViewMode: engine/model/mdloverlay"
    "PartyCli: qv/party/cli"
    "PostProc: engine/services"
    "Snd: engine/sound"
    "TradeCli: qv/trade/cli"
    "Trn: engine/map/terrain"
    "UiAccount UiConcise: qv/ui/account"
    "UiCtl: qv/ui/controls"
    "UiOptions UiScreenshot: qv/ui"
    "UiStore: qv/ui/store"
)
table=$(for rule in "${owners[@]}"; do
    for prefix in ${rule%%:*}; do
        echo "$prefix ${rule#*: }"
    done
done)

sources() {
    find . \( -name 'build*' -o -name '.*' ! -name . \) -prune -o \
        \( -name '*.h' -o -name '*.cpp' \) -type f -print | sed 's|^\./||' | sort
}
stand_ins=$(sources | grep -E '(^|/)[^/]+Stubs?\.cpp$' | grep -v -E '(^|/)tests/' || true)
if [ -z "$stand_ins" ]; then
    exit 0
fi

# One pass over every source: the first stand-in files name the functions they define, then each
# file's column-0 declarations and definitions of those names are checked.
# shellcheck disable=SC2016  # awk's own variables
sources | awk -v stand_ins="$stand_ins" -v table="$table" '
function dir_of(path,    d) { d = path; return sub(/\/[^\/]*$/, "", d) ? d : "." }
# The owner folder of a stand-in function: its longest prefix in the table, else fallback.
function owner_of(name, fallback,    best, p, next_char) {
    best = ""
    for (p in prefix_owner) {
        next_char = substr(name, length(p) + 1, 1)
        if (index(name, p) == 1 && length(p) > length(best) && next_char !~ /[a-z_]/)
            best = p
    }
    return best == "" ? fallback : prefix_owner[best]
}
# The name a column-0 line declares or defines, or "" when it is none of these.
function declared_name(line) {
    if (line !~ /^[A-Za-z_]/ || line ~ /^(static|constexpr|namespace|using|typedef|template|struct|class|enum|union|return)/ || line ~ /^[^(]*=/)
        return ""
    if (!match(line, /[A-Za-z_][A-Za-z0-9_:]*\(/))
        return ""
    name = substr(line, RSTART, RLENGTH - 1)
    return name ~ /::/ ? "" : name
}
# Reads a file; calls back through the globals `kinds[i]` ("decl" or "def"), `names[i]`, `lines[i]`.
function scan(path,    line, n, anon, pending, pname, pline, rest, brace, semi) {
    n = 0; anon = 0; pending = 0
    while ((getline line < path) > 0) {
        ++lineno
        if (line ~ /^namespace *\{/) { anon = 1; continue }
        if (anon && line ~ /^\}.*namespace/) { anon = 0; continue }
        if (!pending) {
            pname = anon ? "" : declared_name(line)
            if (pname == "")
                continue
            pending = 1; pline = lineno
            rest = substr(line, index(line, pname "(") + length(pname))
        } else {
            rest = line
        }
        sub(/\/\/.*/, "", rest)
        brace = index(rest, "{"); semi = index(rest, ";")
        if (brace || semi) {
            ++n
            kinds[n] = brace && (!semi || brace < semi) ? "def" : "decl"
            names[n] = pname; lines[n] = pline
            pending = 0
        }
    }
    close(path)
    return n
}
BEGIN {
    n = split(table, rows, "\n")
    for (i = 1; i <= n; ++i) {
        split(rows[i], row, " ")
        prefix_owner[row[1]] = row[2]
    }
    status = 0
    split(stand_ins, files, "\n")
    for (i in files) {
        lineno = 0
        count = scan(files[i])
        for (j = 1; j <= count; ++j) {
            name = names[j]
            if (kinds[j] != "def" || name in owner)
                continue
            owner[name] = owner_of(name, dir_of(files[i])); home[name] = files[i]
            if (dir_of(files[i]) != owner[name]) {
                printf "check-stand-ins: %s belongs to %s, but its stand-in is %s:%d\n", name, owner[name], files[i], lines[j] > "/dev/stderr"
                status = 1
            }
        }
    }
}
{
    path = $0; lineno = 0
    count = scan(path)
    for (j = 1; j <= count; ++j) {
        name = names[j]
        if (!(name in owner))
            continue
        where = path ":" lines[j]
        dir = dir_of(path)
        if (kinds[j] == "decl" && dir != owner[name] && dir != owner[name] "/tests") {
            printf "check-stand-ins: %s, a stand-in of %s, is declared outside %s: %s\n", name, home[name], owner[name], where > "/dev/stderr"
            status = 1
        }
        if (kinds[j] == "def" && path !~ /(^|\/)tests\//) {
            if (name in defined) {
                printf "check-stand-ins: %s is defined twice: %s and %s\n", name, defined[name], where > "/dev/stderr"
                status = 1
            } else {
                defined[name] = where
            }
        }
    }
}
END { exit status }
'
