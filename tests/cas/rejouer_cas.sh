#!/usr/bin/env bash
# Replays one kept case: the console runs the case's session.m with the
# driver while the simulated unit answers from the case's trace.txt
# (rejouer=..., rythme=immediat).
#
#   rejouer_cas.sh produire BIN DOSSIER   prints the replies
#   rejouer_cas.sh verifier BIN DOSSIER   compares them with attendu.txt
#
# BIN is the folder of console (and, unless ACQUISITION_PILOTE names another
# command line for --pilote, of the driver and the simulated units). A
# divergence from the trace or a refused trace fails the case.
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 produire|verifier BIN DOSSIER" >&2; exit 2; }
mode=$1
bin=$2
dossier=$(cd "$3" && pwd)

case "$(head -n 1 "$dossier/trace.txt")" in
  "enregistreur SP5 "*) variable=SP5_SIMULATION ;;
  "enregistreur SYSAMPCI "*) variable=SYSAMPCI_SIMULATION ;;
  *) echo "rejouer_cas.sh: $dossier/trace.txt is not a recorder's trace" >&2; exit 2 ;;
esac

sortie=$(mktemp)
erreurs=$(mktemp)
trap 'rm -f "$sortie" "$erreurs"' EXIT
pilote=()
[ -n "${ACQUISITION_PILOTE:-}" ] && pilote=(--pilote "$ACQUISITION_PILOTE")

statut=0
env "$variable=rythme=immediat;rejouer=$dossier/trace.txt" \
  timeout 120 "$bin/console" "${pilote[@]}" "$dossier/session.m" >"$sortie" 2>"$erreurs" || statut=$?
if [ "$statut" -ne 0 ] || grep -Eq "divergence du rejeu|refusee" "$erreurs"; then
  echo "rejouer_cas.sh: $(basename "$dossier"): the replay did not follow the trace (status $statut)" >&2
  cat "$erreurs" >&2
  exit 1
fi

case $mode in
  produire) cat "$sortie" ;;
  verifier) diff -u "$dossier/attendu.txt" "$sortie" ;;
  *) echo "usage: $0 produire|verifier BIN DOSSIER" >&2; exit 2 ;;
esac
