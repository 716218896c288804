#!/usr/bin/env bash
# Checks the zip for practising without a unit, as scripts/windows.sh paquet
# made it beside the lab's zip.
#
#   tests/windows/verifier_simulation.sh ZIP BUILD_WINDOWS
#
# ZIP is build-windows/paquet/acquisition-simulation-VERSION.zip. It must
# hold, at its top level and nothing else, the Windows builds of the
# simulated SP5.dll and SYSAMPCI.dll (not the recorders), each saying that
# it is simulated, and SIMULATION.txt: UTF-8 with a byte order mark, CRLF,
# the version filled in, no marker of its two forms left, naming both
# libraries and the lab's zip they go with.
# Prints ok:/ECHEC: per check; status 0 when every check passed.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 ZIP BUILD_WINDOWS" >&2
  exit 2
fi
zip=$1
construction=$2
# shellcheck source=zip_commun.sh
. "$(dirname "${BASH_SOURCE[0]}")/zip_commun.sh"
lire_nom_du_zip "$zip" acquisition-simulation

attendue=$(printf '%s\n' SIMULATION.txt SP5.dll SYSAMPCI.dll)
liste=$(unzip -Z1 "$zip" 2>&1 | LC_ALL=C sort)
if [ "$liste" = "$attendue" ]; then
  ok "the zip holds $(tr '\n' ' ' <<<"$attendue")and nothing else"
else
  echec "the zip's list is not $(tr '\n' ' ' <<<"$attendue"): $(tr '\n' ' ' <<<"$liste")"
fi

travail=$(mktemp -d "${TMPDIR:-/tmp}/verifier_simulation.XXXXXX")
trap 'rm -rf "$travail"' EXIT
unzip -q "$zip" -d "$travail" 2>/dev/null
for unite in SP5 SYSAMPCI; do
  if cmp -s "$travail/$unite.dll" "$construction/simulation/$unite.dll"; then
    ok "the zip's $unite.dll is the simulated library as built"
  else
    echec "the zip's $unite.dll differs from $construction/simulation/$unite.dll"
  fi
  if grep -qa 'simulee, aucune mesure reelle' "$travail/$unite.dll"; then
    ok "$unite.dll announces itself as simulated"
  else
    echec "$unite.dll holds no notice that it is simulated"
  fi
done

texte=$travail/SIMULATION.txt
if [ -f "$texte" ]; then
  texte_crlf SIMULATION.txt
  if [ "$(head -c 3 "$texte" | od -An -tx1 | tr -d ' \n')" = efbbbf ]; then
    ok "SIMULATION.txt starts with a byte order mark"
  else
    echec "SIMULATION.txt has no byte order mark"
  fi
  contenu=$(sed 's/\r$//' "$texte")
  if grep -qxF "Version : $version" <<<"$contenu" && ! grep -q '@VERSION@\|@HOTE@\|@CONSOLE@' <<<"$contenu"; then
    ok "SIMULATION.txt carries the version $version and no marker"
  else
    echec "SIMULATION.txt does not carry the version $version, or keeps a marker"
  fi
  if grep -qF 'SP5.dll' <<<"$contenu" && grep -qF 'SYSAMPCI.dll' <<<"$contenu" &&
     grep -qF "acquisition-windows-$version.zip" <<<"$contenu" && grep -q 'simulée' <<<"$contenu"; then
    ok "SIMULATION.txt names both libraries and the lab's zip"
  else
    echec "SIMULATION.txt does not name SP5.dll, SYSAMPCI.dll and acquisition-windows-$version.zip"
  fi
else
  echec "no SIMULATION.txt in the zip"
fi

if [ "$echecs" -eq 0 ]; then
  echo "verifier_simulation.sh: $nom is what practising needs"
else
  echo "verifier_simulation.sh: $echecs check(s) failed for $nom"
fi
[ "$echecs" -eq 0 ]
