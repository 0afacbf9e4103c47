#!/usr/bin/env bash
# Runs the "Running the chain by hand" lines of README.md on a build tree:
# only the build folder (B=) and the probe server's port (P=, a free one)
# are this run's own. The section's build command must build everything the
# lines use; GDB must stop at the breakpoint, read the counter and the CPUID
# register, and nothing may be left running.
set -euo pipefail
source_dir=$1
build_dir=$2

if ! command -v gdb-multiarch >/dev/null; then
    echo "gdb-multiarch not installed: skipped"
    exit 0
fi

# The section's shell blocks: the build command of what the lines use, then
# the lines.
section_blocks() {
    awk '/^## Running the chain by hand/ { section = 1; next }
         section && /^## / { exit }
         section && /^```sh/ { inside = 1; next }
         inside && /^```/ { inside = 0; print "```"; next }
         inside { print }' "$source_dir/README.md"
}
block=$(section_blocks | awk '/^```/ { if (chain) exit; lines = ""; next }
                               /^B=/ { chain = 1 }
                               { lines = lines $0 "\n" }
                               END { if (chain) printf "%s", lines }')
if [ -z "$block" ] || ! grep -q '^B=' <<<"$block" || ! grep -q '^P=' <<<"$block"; then
    echo "FAIL: no chain-by-hand block with B= and P= lines in README.md"
    exit 1
fi
build_line=$(section_blocks | grep -m1 -- 'cmake --build --preset ' || true)
preset=$(sed -nE 's/.*cmake --build --preset ([^ ]+) .*/\1/p' <<<"$build_line")
targets=$(sed -nE 's/.*--target ([^-]*)$/\1/p' <<<"$build_line")
if [ -z "$preset" ] || [ -z "$targets" ]; then
    echo "FAIL: no \"cmake --build --preset <preset> --target <targets>\" line in the chain-by-hand section"
    exit 1
fi
if ! grep -qx "B=build/$preset .*" <<<"$block"; then
    echo "FAIL: the lines' B= is not the build folder of the preset built above ($preset)"
    exit 1
fi

# The README's targets build everything the lines use: each \$B/ file (or
# a file in each \$B/ folder) and the client library the stub loads from
# its own folder are in the targets' dependency graph.
if [ -f "$build_dir/build.ninja" ]; then
    # shellcheck disable=SC2086 # the target names are words
    graph=$(ninja -C "$build_dir" -t graph $targets) || {
        echo "FAIL: the README's targets are not this build's: $targets"
        exit 1
    }
    used=$(grep -oE '\$B/[A-Za-z0-9_./-]+' <<<"$block" | sed 's|^\$B/||' | sort -u)
    for path in $used gdbserver/session/main/libquiverclient.so; do
        grep -qE "label=\"${path//./\\.}(/[^\"]*)?\"" <<<"$graph" || {
            echo "FAIL: the README's targets ($targets) do not build $path"
            exit 1
        }
    done
else
    echo "not a Ninja build tree: the README's target list is not checked"
fi

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
script=$(sed -e "s|^B=[^ ]*|B=$build_dir|" -e "s|^P=[^ ]*|P=$port|" <<<"$block")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$source_dir"
status=0
timeout 240 bash -c "$script" </dev/null >"$work/out" 2>&1 || status=$?
cat "$work/out"

fail() {
    echo "FAIL: $1"
    exit 1
}
[ "$status" -eq 0 ] || fail "the lines ended with status $status"
grep -q '^Breakpoint 1, ' "$work/out" || fail "GDB did not stop at the breakpoint"
grep -Eq '^\$1 = [0-9]+' "$work/out" || fail "GDB did not print the counter"
grep -Eq '^0xe000ed00:[[:space:]]+0x[0-9a-f]{8}' "$work/out" || fail "GDB did not read the CPUID register"
grep -q 'Cannot access memory' "$work/out" && fail "GDB refused a memory access"

# The stub ended the quiverserv it started; the lines ended targetsim.
for _ in $(seq 50); do
    pgrep -f "quiverserv --port $port( |$)" >/dev/null || pgrep -f "targetsim --device hid:SIMA:$build_dir/" >/dev/null ||
        break
    sleep 0.1
done
pgrep -af "quiverserv --port $port( |$)" && fail "a quiverserv is left running"
pgrep -af "targetsim --device hid:SIMA:$build_dir/" && fail "targetsim is left running"
echo "PASS"
