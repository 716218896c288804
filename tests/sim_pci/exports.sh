#!/bin/sh
# SYSAMPCI.dll exports exactly its twelve entry points.
set -eu
attendu="AcquerirTable
EcrireCalibreEA
EcrireSA_Entier
EmettreSorties
LireEA_Entier
PreparerAcquisition
PreparerEmission
ProgrammerAccesRapide
ProgrammerDeclenchement
ProgrammerEtatSysteme
RenvoyerSysteme
SystemePresent"
obtenu=$(nm -D --defined-only "$1" | awk '{print $3}' | LC_ALL=C sort)
if [ "$obtenu" != "$attendu" ]; then
  echo "exports de $1 :" >&2
  echo "$obtenu" >&2
  exit 1
fi
