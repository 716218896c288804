#!/usr/bin/env bash
# Turns a recorder's trace and the console script of the same session into a
# kept test case, tests/cas/NOM/:
#
#   scripts/cas_rejeu.sh TRACE SCRIPT NOM [ATTENDU]
#
#   trace.txt    the trace, as the lab sent it
#   session.m    the console script (one expression per line)
#   attendu.txt  the expected replies: ATTENDU when given, otherwise the
#                replies the driver of the native build gives now while the
#                simulated unit replays the trace
#
# The suite (make test, label cas) then replays every kept case. A replay
# that diverges from the trace, or a trace the unit refuses, makes no case.
# When the case shows a fault, correct attendu.txt to the replies the driver
# should give: the case fails until the driver is fixed.
set -euo pipefail

echec() {
  echo "cas_rejeu.sh: $*" >&2
  exit 1
}

[ $# -eq 3 ] || [ $# -eq 4 ] || { echo "usage: $0 TRACE SCRIPT NOM [ATTENDU]" >&2; exit 2; }
trace=$1
script=$2
nom=$3
attendu=${4:-}
[ -f "$trace" ] || echec "$trace: no such file"
[ -f "$script" ] || echec "$script: no such file"
[ -z "$attendu" ] || [ -f "$attendu" ] || echec "$attendu: no such file"
[[ $nom =~ ^[a-z0-9_]+$ ]] || echec "$nom: a case name is lower-case letters, digits and _"
case "$(head -n 1 "$trace")" in
  "enregistreur SP5 "* | "enregistreur SYSAMPCI "*) ;;
  *) echec "$trace does not start as a recorder's trace (enregistreur SP5 1 / enregistreur SYSAMPCI 1)" ;;
esac

racine=$(cd "$(dirname "$0")/.." && pwd)
bin=$racine/${CONSTRUCTION_NATIVE:-build}/bin
[ -x "$bin/console" ] && [ -x "$bin/acquisition" ] || echec "no native build in $bin (make build first)"
dossier=$racine/tests/cas/$nom
[ ! -e "$dossier" ] || echec "$dossier exists already"

mkdir -p "$dossier"
trap '[ -f "$dossier/attendu.txt" ] || rm -rf "$dossier"' EXIT
cp "$trace" "$dossier/trace.txt"
cp "$script" "$dossier/session.m"
rejoue=$(mktemp)
trap 'rm -f "$rejoue"; [ -f "$dossier/attendu.txt" ] || rm -rf "$dossier"' EXIT
"$racine/tests/cas/rejouer_cas.sh" produire "$bin" "$dossier" >"$rejoue" || echec "no case kept"
if [ -n "$attendu" ]; then
  cp "$attendu" "$dossier/attendu.txt"
  if ! cmp -s "$attendu" "$rejoue"; then
    echo "cas_rejeu.sh: the driver replies otherwise now (the case fails until it gives $attendu):" >&2
    diff -u "$attendu" "$rejoue" >&2 || true
  fi
else
  cp "$rejoue" "$dossier/attendu.txt"
fi
echo "cas_rejeu.sh: case kept in tests/cas/$nom ($(wc -l <"$dossier/attendu.txt") replies); make test replays it"
