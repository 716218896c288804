#!/usr/bin/env bash
# Runs each libFuzzer target of a fuzz build for a set time, from the seed
# corpus committed in tests/fuzz/corpus (copied: the repo's seeds stay
# small), and states its executions. A crash, a sanitizer report or a leak
# stops the run with the input saved under the build folder and a non-zero
# exit. Usage: scripts/fuzz.sh BIN SECONDS
set -euo pipefail
bin=${1:-build-fuzz/bin}
secondes=${2:-60}
racine="$(cd "$(dirname "$0")/.." && pwd)"
travail="$(dirname "$bin")/fuzz"
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
statut=0
for cible in lecture_lien lecteur_console; do
  corpus="$travail/corpus_$cible"
  mkdir -p "$corpus" "$travail/fautes"
  cp -n "$racine/tests/fuzz/corpus/$cible/"* "$corpus/" 2>/dev/null || true
  journal="$travail/$cible.log"
  echo "== fuzz_$cible: $secondes s"
  if "$bin/fuzz_$cible" -max_total_time="$secondes" -print_final_stats=1 -max_len=4096 \
      -artifact_prefix="$travail/fautes/$cible-" "$corpus" >"$journal" 2>&1; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$journal")
    parsec=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$journal")
    echo "fuzz_$cible: ${execs:-?} executions in $secondes s (${parsec:-?}/s), no fault ($journal)"
  else
    echo "fuzz_$cible: FAULT, see $journal and $travail/fautes/" >&2
    tail -40 "$journal" >&2
    statut=1
  fi
done
exit $statut
