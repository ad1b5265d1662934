#!/usr/bin/env bash
# Runs one test executable in a fresh temporary working directory.
set -u
if [ -z "${ORVIK_HOST_NETNS:-}" ] || [ "$(readlink /proc/self/ns/net)" = "$ORVIK_HOST_NETNS" ]; then
  echo "run-test: refusing to run outside the test run's private network namespace (use tools/test.sh or tools/netns.sh)" >&2
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/orvik-test.XXXXXX") || exit 1
mkdir -m 700 "$work/xdg"
export XDG_RUNTIME_DIR="$work/xdg"
export HOME="$work"
unset QTDIR
cd "$work" || exit 1
"$@"
rc=$?
cd / && rm -rf "$work"
exit $rc
