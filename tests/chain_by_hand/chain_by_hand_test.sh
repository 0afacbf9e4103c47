#!/usr/bin/env bash
# Runs the "Running the chain by hand" lines of README.md on a build tree:
# only the build folder (B=) and the probe server's port (P=, a free one)
# are this run's own. GDB must stop at the breakpoint, read the counter and
# the CPUID register, and nothing may be left running.
set -euo pipefail
source_dir=$1
build_dir=$2

if ! command -v gdb-multiarch >/dev/null; then
    echo "gdb-multiarch not installed: skipped"
    exit 0
fi

block=$(awk '/^## Running the chain by hand/ { section = 1; next }
             section && /^## / { exit }
             section && /^```sh/ { inside = 1; next }
             inside && /^```/ { exit }
             inside { print }' "$source_dir/README.md")
if [ -z "$block" ] || ! grep -q '^B=' <<<"$block" || ! grep -q '^P=' <<<"$block"; then
    echo "FAIL: no chain-by-hand block with B= and P= lines in README.md"
    exit 1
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
