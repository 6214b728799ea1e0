# link_objects <build dir> <program> <check name>: fills the array `objects` with every object the
# program's link takes, the ones named on the link line that Ninja runs and those of every library
# on it. Sourced by the checks that read what a program links.
link_objects() {
    local build=$1 exe=$2 name=$3 inputs input object
    inputs=$(ninja -C "$build" -t commands "$exe" | tail -n 1 | tr ' ' '\n' |
             grep -E '\.(a|o)$' || true)
    if [ -z "$inputs" ]; then
        echo "$name: no link line for $exe in $build" >&2
        exit 1
    fi
    objects=()
    for input in $inputs; do
        case $input in
            *.o) objects+=("$input") ;;
            *.a)
                # "ninja -t query" lists a library's objects between "input:" and "outputs:".
                while read -r object; do
                    objects+=("$object")
                done < <(ninja -C "$build" -t query "$input" |
                         sed -n '/^  input:/,/^  outputs:/{/^    /s/^ *//p}' | grep -v '^||')
                ;;
        esac
    done
}
