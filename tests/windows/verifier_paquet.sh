#!/usr/bin/env bash
# Checks the zip for labs, as scripts/windows.sh paquet made it.
#
#   tests/windows/verifier_paquet.sh ZIP BUILD_WINDOWS [console|hote]
#
# ZIP is build-windows/paquet/acquisition-windows-VERSION.zip, BUILD_WINDOWS
# the build it was made from. The zip must hold the program, the console,
# the guide and the folder enregistreur/ (the two recording libraries and
# their short text), and nothing else: no library under a vendor's file
# name may travel beside the program, where it would take the vendor
# library's place, and no simulated library anywhere. The texts are CRLF,
# the guide carries the version of the zip's name and explains every error
# text the driver can answer. `console` (the default): the program of our
# own link library, whose guide says in its first lines that it serves the
# console and the tests, names the command that builds the host's program
# and never has a lab Install it; `hote`: the host's program, whose guide
# does, and no console.exe (it speaks only our own link).
# Prints ok:/ECHEC: per check; status 0 when every check passed.
set -uo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 ZIP BUILD_WINDOWS [console|hote]" >&2
  exit 2
fi
zip=$1
construction=$2
programme=$construction/bin/acquisition.exe
sorte=${3:-console}
racine=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=zip_commun.sh
. "$(dirname "${BASH_SOURCE[0]}")/zip_commun.sh"
lire_nom_du_zip "$zip" acquisition-windows

attendue=$(printf '%s\n' LISEZMOI.txt acquisition.exe console.exe enregistreur/LISEZMOI.txt \
  enregistreur/SP5.dll enregistreur/SYSAMPCI.dll | { [ "$sorte" = hote ] && grep -vx console.exe || cat; })
liste=$(unzip -Z1 "$zip" 2>&1 | LC_ALL=C sort)
if [ "$liste" = "$attendue" ]; then
  ok "the zip holds $(tr '\n' ' ' <<<"$attendue")and nothing else"
else
  echec "the zip's list is not $(tr '\n' ' ' <<<"$attendue"): $(tr '\n' ' ' <<<"$liste")"
fi
if grep -i '\.dll$' <<<"$liste" | grep -qv '^enregistreur/'; then
  echec "the zip holds a library beside the program: $(grep -i '\.dll$' <<<"$liste" | grep -v '^enregistreur/' | tr '\n' ' ')"
fi

travail=$(mktemp -d "${TMPDIR:-/tmp}/verifier_paquet.XXXXXX")
trap 'rm -rf "$travail"' EXIT
unzip -q "$zip" -d "$travail" 2>/dev/null
# Each file as built; the recorders are the recording libraries, never the
# simulated ones under the same names.
comparees=("acquisition.exe bin/acquisition.exe" "enregistreur/SP5.dll enregistreur/SP5.dll"
  "enregistreur/SYSAMPCI.dll enregistreur/SYSAMPCI.dll")
[ "$sorte" = hote ] || comparees+=("console.exe outils/console.exe")
for paire in "${comparees[@]}"; do
  read -r dans_zip construit <<<"$paire"
  if cmp -s "$travail/$dans_zip" "$construction/$construit"; then
    ok "the zip's $dans_zip is $construit as built"
  else
    echec "the zip's $dans_zip differs from $construction/$construit"
  fi
done
for unite in SP5 SYSAMPCI; do
  if cmp -s "$travail/enregistreur/$unite.dll" "$construction/simulation/$unite.dll"; then
    echec "the zip's enregistreur/$unite.dll is the simulated library"
  fi
done

if [ -f "$travail/enregistreur/LISEZMOI.txt" ]; then
  texte_crlf enregistreur/LISEZMOI.txt
fi

guide=$travail/LISEZMOI.txt
if [ -f "$guide" ]; then
  texte_crlf LISEZMOI.txt
  # The whole text in a variable: grep -q would end a pipe early, and
  # pipefail would take that for a failure.
  texte_guide=$(sed 's/\r$//' "$guide")
  if grep -qxF "Version : $version" <<<"$texte_guide" && ! grep -q '@VERSION@' <<<"$texte_guide"; then
    ok "LISEZMOI.txt carries the version $version"
  else
    echec "LISEZMOI.txt does not carry the version $version"
  fi
  if [ "$sorte" = hote ]; then
    if grep -qF 'Install["' <<<"$texte_guide" && ! grep -q 'console et les essais' <<<"$texte_guide"; then
      ok "LISEZMOI.txt is the host's guide (Install from a notebook)"
    else
      echec "LISEZMOI.txt of the host's program is not the host's guide"
    fi
  else
    debut_guide=$(head -n 12 <<<"$texte_guide")
    if grep -q 'pour la console et les essais' <<<"$debut_guide" &&
       grep -qF 'make paquet-windows LIEN=' <<<"$debut_guide"; then
      ok "LISEZMOI.txt says first that it serves the console and the tests, and how to build the host's program"
    else
      echec "the first lines of LISEZMOI.txt do not say that this build serves the console and the tests, with the host's build command"
    fi
    # A notebook's Install names the program (Install["..."]); the
    # console's own built-in Install[] restarts its driver and may be named.
    if grep -qF 'Install["' <<<"$texte_guide" || grep -qi 'depuis un cahier avec' <<<"$texte_guide"; then
      echec "LISEZMOI.txt tells a lab to Install a program that speaks only our own link"
    else
      ok "LISEZMOI.txt does not tell a lab to Install this program"
    fi
  fi
  # The zip for practising travels beside this one: the guide names it.
  if grep -qF "acquisition-simulation-$version.zip" <<<"$texte_guide"; then
    ok "LISEZMOI.txt names acquisition-simulation-$version.zip"
  else
    echec "LISEZMOI.txt does not name the zip for practising, acquisition-simulation-$version.zip"
  fi
  if grep -q '@HOTE@\|@CONSOLE@' <<<"$texte_guide"; then
    echec "LISEZMOI.txt still holds a marker of its two forms"
  fi
  # Both forms say how to get the program Mathematica installs, with what
  # the zip holds: the steps on Windows itself, no pointer to a README.
  if grep -qF -- '-DLIEN=DOSSIER' <<<"$(head -n 45 <<<"$texte_guide")" && ! grep -q 'README' <<<"$texte_guide"; then
    ok "LISEZMOI.txt gives first the steps that build the host's program on Windows, and points to no README"
  else
    echec "LISEZMOI.txt does not give first the steps that build the host's program, or points to a README"
  fi
  # Every error text of the driver's sources, as the guide quotes it: a
  # number filled in at run time (%d) is N there, a name appended after
  # a final ": " is NOM.
  manquants=()
  while IFS= read -r texte; do
    texte=${texte//%d/N}
    [[ "$texte" == *": " ]] && texte="${texte}NOM"
    grep -qF "\"$texte\"" "$guide" || manquants+=("$texte")
  done < <(grep -rhoE '"Erreur[^"]*"' "$racine"/etat "$racine"/core "$racine"/sp5 "$racine"/pci "$racine"/link \
             --include='*.cpp' --include='*.h' | tr -d '"' | LC_ALL=C sort -u)
  if [ ${#manquants[@]} -eq 0 ]; then
    ok "LISEZMOI.txt explains every error text of the driver"
  else
    echec "LISEZMOI.txt does not explain: $(printf '"%s" ' "${manquants[@]}")"
  fi
else
  echec "the zip has no LISEZMOI.txt"
fi

[ "$echecs" -eq 0 ]
