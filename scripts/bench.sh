#!/usr/bin/env bash
# Runs every benchmark of a build folder, one after the other so that they do
# not share the machine. Usage: scripts/bench.sh [BIN] [extra benchmark flags]
# Figures of an unoptimised build say nothing about the program users run:
# the build type is read from the build's CMakeCache.txt, stated, and any
# type but Release, RelWithDebInfo or MinSizeRel is refused.
set -euo pipefail
bin=${1:-build/bin}
shift || true
cache="$(dirname "$bin")/CMakeCache.txt"
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache" 2>/dev/null || true)
case "$type" in
  Release | RelWithDebInfo | MinSizeRel) echo "== build type: $type ($cache)" ;;
  *)
    echo "bench: refused, $cache gives build type '${type:-none}' (unoptimised): build with TYPE=RelWithDebInfo (the default of make)" >&2
    exit 1
    ;;
esac
for b in bench_mathlink bench_console bench_console_lignes bench_signaux bench_sim_sp5 bench_sp5 bench_acquisition; do
  if [ -x "$bin/$b" ]; then
    echo "== $b"
    "$bin/$b" "$@"
  else
    echo "== $b: not built (Google Benchmark missing?)" >&2
  fi
done
