#!/usr/bin/env bash
# Runs every benchmark of a build folder, one after the other so that they do
# not share the machine. Usage: scripts/bench.sh [BIN] [extra benchmark flags]
set -euo pipefail
bin=${1:-build/bin}
shift || true
for b in bench_mathlink bench_sim_sp5 bench_sp5 bench_acquisition; do
  if [ -x "$bin/$b" ]; then
    echo "== $b"
    "$bin/$b" "$@"
  else
    echo "== $b: not built (Google Benchmark missing?)" >&2
  fi
done
