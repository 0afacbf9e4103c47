# Assertions for the shell tests of the simulation runner and scripts/demo:
# each failure is reported and counted; finish removes the work directory
# and exits 0, or keeps it to look at and exits 1.
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run <name> <command...>: status in $status, output in $name.out/$name.err.
run() {
  local name=$1
  shift
  status=0
  "$@" >"$name.out" 2>"$name.err" || status=$?
}

expect_status() {
  [ "$status" -eq "$2" ] || fail "$1: exit status $status, expected $2; stderr: $(head -c 2000 "$1.err")"
}

# expect_in <file> <text>: the file holds the text (fixed string).
expect_in() {
  grep -qF -- "$2" "$1" || fail "$1 lacks \"$2\"; it holds: $(head -c 2000 "$1")"
}

expect_not_in() {
  ! grep -qF -- "$2" "$1" || fail "$1 holds \"$2\": $(grep -F -- "$2" "$1" | head -3)"
}

# expect_count <file> <text> <n>: n lines of the file hold the text.
expect_count() {
  local n
  n=$(grep -cF -- "$2" "$1")
  [ "$n" -eq "$3" ] || fail "$1: $n lines hold \"$2\", expected $3: $(grep -F -- "$2" "$1" | head -5)"
}

# expect_match <file> <extended regular expression>
expect_match() {
  grep -qE -- "$2" "$1" || fail "$1 lacks a match of /$2/; it holds: $(head -c 2000 "$1")"
}

expect_file() {
  [ -f "$1" ] || fail "$1 was not written"
}

expect_no_file() {
  [ ! -e "$1" ] || fail "$1 exists"
}

finish() {
  cd /
  if [ "$failures" -gt 0 ]; then
    echo "$failures failed; the runs' files are in $work" >&2
    exit 1
  fi
  rm -rf "$work"
  echo "all checks passed"
  exit 0
}
