#!/usr/bin/env bash
# Builds vantrel and runs a real upload: a small sample export zip is
# written (two JSON-file stores and a SQLite store), the fake corvane server
# is started on a free local port, and `vantrel upload` sends the export to
# it, showing its live table and the final summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build

tmp="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

build/fake_corvane --port 0 --token demo-token >"$tmp/server.log" 2>&1 &
server_pid=$!
url=""
for _ in $(seq 100); do
  url="$(sed -n 's/^listening on //p' "$tmp/server.log" | head -n 1)"
  [ -n "$url" ] && break
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "demo: the fake corvane server did not start" >&2
  cat "$tmp/server.log" >&2
  exit 1
fi
echo "demo: fake corvane server at $url"

build/sample_export "$url" "$tmp/export.zip"
# The token goes through the environment, so it never shows in a process listing.
AGENT_CORVANE_API_TOKEN=demo-token build/vantrel upload "$tmp/export.zip"
echo "demo: the fake corvane server took $(grep -c '^[A-Z]* /' "$tmp/server.log") requests"
