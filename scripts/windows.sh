#!/usr/bin/env bash
# The 32-bit Windows program: cross-compiled with mingw-w64, run under Wine.
#
#   scripts/windows.sh build   builds build-windows/, then checks what the
#                              files are
#   scripts/windows.sh paquet  build, then the zip for labs:
#                              build-windows/paquet/acquisition-windows-VERSION.zip
#                              (acquisition.exe, console.exe, LISEZMOI.txt,
#                              enregistreur/ with the two recorders and their
#                              text), and beside it, for practising without a
#                              unit, acquisition-simulation-VERSION.zip (the
#                              simulated SP5.dll and SYSAMPCI.dll and
#                              SIMULATION.txt), both checked
#   scripts/windows.sh test    build and zip, then the end-to-end suite with
#                              the native console driving the Windows program
#                              under Wine and Xvfb, the icon window checks and
#                              the zip used as a lab would, console.exe too
#
# What the build leaves in build-windows/:
#   bin/           acquisition.exe alone: the folder a lab copies
#   outils/        console.exe, the console for Windows
#   simulation/    the simulated SP5.dll and SYSAMPCI.dll
#   enregistreur/  the recording SP5.dll and SYSAMPCI.dll (sim/enregistreur)
#   tests/         verifier_fenetre.exe, the Windows test program
#   paquet/        the zip for labs and the simulation zip
# The tests assemble the program folders they need (the program and a set
# of unit libraries) in temporary folders of their own.
#
# With LIEN=DIR (and LIEN_BIBLIOTHEQUE=FILE) in the environment, build and
# paquet make the host's program: acquisition.exe compiled with DIR's
# mathlink.h and linked with its library (cmake/lien.cmake), and the host's
# guide; the zip then has no console.exe, which speaks only our own link.
# test always builds with our own library, and also builds the program
# against tests/lien_hote/mathlink.h (only the calls the driver's contract
# names) to run the end-to-end tests against it.
#
# The packages (g++-mingw-w64-i686-posix, wine, wine32, xvfb, xauth, zip,
# unzip, python3) are installed by scripts/dependances.sh windows, which the
# Makefile runs first.
set -euo pipefail
cd "$(dirname "$0")/.."
racine=$PWD

windows=build-windows
natif=${CONSTRUCTION_NATIVE:-build}  # the native console and end-to-end tests
type_construction=${TYPE:-RelWithDebInfo}
fatals=$([ -n "${CI:-}" ] && echo ON || echo OFF)
jobs=${JOBS:-$(nproc)}
lien=${LIEN:-}
lien_bibliotheque=${LIEN_BIBLIOTHEQUE:-}

echec() {
  echo "windows.sh: $*" >&2
  exit 1
}

# DLLs every Windows has; anything else imported would have to ship with the
# program, and the build promises it needs nothing beside its own files.
dll_systeme='^(kernel32|user32|gdi32|advapi32|ws2_32|msvcrt|shell32|ole32|iphlpapi|ntdll)\.dll$'

imports_de() {
  i686-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}

exports_de() {
  # The name column of the export table, between "[Ordinal/Name Pointer] Table"
  # and the next blank line.
  i686-w64-mingw32-objdump -p "$1" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p'
}

# The host's link library may be a DLL of its folder: the program built
# against it imports that one too.
dll_du_lien() {
  [ -n "$lien" ] && [ -n "$(find "$lien" -maxdepth 1 -iname "$1" -print -quit 2>/dev/null)" ]
}

verifier_imports() {
  local fichier=$1 dll
  while read -r dll; do
    [ -n "$dll" ] || continue
    if ! echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$dll_systeme" && ! dll_du_lien "$dll"; then
      echec "$fichier imports $dll, which is not part of Windows"
    fi
  done < <(imports_de "$fichier")
}

verifier_exports() {
  local fichier=$1 nom
  shift
  local exports
  exports=$(exports_de "$fichier")
  for nom in "$@"; do
    grep -qx "$nom" <<<"$exports" || echec "$fichier does not export $nom by that plain name"
  done
}

# Sets of unit libraries under the vendors' file names, each built into its
# own folder of build-windows/ (cmake/sorties_windows.cmake), never into bin/.
# Each set is checked as the vendor's libraries would be: SP5.dll and
# SYSAMPCI.dll, 32-bit DLLs exporting every entry point the driver resolves.
# simulation/: the simulated units; enregistreur/: the recording libraries
# a lab puts in front of its vendor's libraries (sim/enregistreur);
# simulation_stdcall/: the simulated units built stdcall with plain names,
# as a vendor's .def file gives them.
ensembles_unites=(simulation simulation_stdcall enregistreur)

verifier_ensemble() {
  local dossier=$windows/$1 f entetes
  for f in "$dossier/SP5.dll" "$dossier/SYSAMPCI.dll"; do
    [ -f "$f" ] || echec "$f was not built"
    entetes=$(i686-w64-mingw32-objdump -p "$f")
    grep -q 'file format pei-i386' <<<"$entetes" && grep -Eq '^[[:space:]]+DLL$' <<<"$entetes" ||
      echec "$f is not a 32-bit Windows DLL"
    verifier_imports "$f"
  done
  verifier_exports "$dossier/SP5.dll" Present Reset LireRegistre EcrireRegistre TailleTransfertFifo \
    ViderFifo LireFifo EcrireFifo RecupereCalibration
  verifier_exports "$dossier/SYSAMPCI.dll" SystemePresent RenvoyerSysteme EcrireCalibreEA \
    ProgrammerEtatSysteme ProgrammerDeclenchement PreparerAcquisition AcquerirTable \
    PreparerEmission EmettreSorties EcrireSA_Entier LireEA_Entier ProgrammerAccesRapide
  if [ "$1" = simulation_stdcall ]; then
    # Really stdcall: the callee takes its arguments off the stack.
    local code
    for f in "$dossier/SP5.dll" "$dossier/SYSAMPCI.dll"; do
      code=$(i686-w64-mingw32-objdump -d "$f")
      grep -Eq '[[:space:]]ret[[:space:]]+\$0x' <<<"$code" ||
        echec "$f has no function that takes its arguments off the stack: not stdcall"
    done
  fi
  echo "windows.sh: $1/: SP5.dll and SYSAMPCI.dll export their entry points; nothing imported beyond Windows"
}

# Files an earlier build left in bin/ before it held the program alone:
# ninja does not remove what it no longer makes.
retirer_anciens() {
  local f
  for f in SP5.dll SYSAMPCI.dll verifier_fenetre.exe; do
    if [ -e "$windows/bin/$f" ]; then
      echo "windows.sh: removing $windows/bin/$f, left by an earlier build"
      rm -f "$windows/bin/$f"
    fi
  done
}

# Program $1 (its PE headers $2, as objdump prints them) declares Vista
# as its minimum, as its imports need, where Windows reads it, and carries
# its manifest: asInvoker (no UAC virtualisation of its writes) and the
# supported versions, Vista to 11.
verifier_vista_manifeste() {
  local exe=$1 entetes=$2 manifeste id
  grep -Eq '^MajorSubsystemVersion[[:space:]]+6$' <<<"$entetes" &&
    grep -Eq '^MinorSubsystemVersion[[:space:]]+0$' <<<"$entetes" &&
    grep -Eq '^MajorOSystemVersion[[:space:]]+6$' <<<"$entetes" ||
    echec "$exe does not declare Windows 6.0 (Vista) as its minimum"
  manifeste=$(tr -d '\000\n\r' <"$exe" | grep -ao '<assembly .*</assembly>' | head -n 1 || true)
  grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$manifeste" ||
    echec "$exe has no manifest asking to run asInvoker"
  for id in e2011457-1546-43c5-a5fe-008deee3d3f0 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
      4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
      8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    grep -q "supportedOS Id=\"{$id}\"" <<<"$manifeste" || echec "$exe's manifest does not name {$id}"
  done
}

verifier_sorties() {
  local bin=$windows/bin
  local exe=$bin/acquisition.exe
  [ -f "$exe" ] || echec "$exe was not built"
  local contenu
  contenu=$(cd "$bin" && ls -A)
  [ "$contenu" = acquisition.exe ] ||
    echec "$bin/ must hold acquisition.exe alone, it holds: $(tr '\n' ' ' <<<"$contenu")"

  # The PE headers, as objdump reads them (whole outputs into variables:
  # grep -q would end a pipe early).
  local entetes symboles
  entetes=$(i686-w64-mingw32-objdump -p "$exe")
  grep -q 'file format pei-i386' <<<"$entetes" && grep -Eq '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)' <<<"$entetes" ||
    echec "$exe is not a 32-bit Windows program"
  grep -Eq '^Subsystem[[:space:]]+0+2[[:space:]]' <<<"$entetes" ||
    echec "$exe is not linked for the GUI subsystem"
  verifier_vista_manifeste "$exe" "$entetes"
  ! grep -Eq '^[[:space:]]+DLL$' <<<"$entetes" || echec "$exe is a DLL"
  # The C runtime's GUI start-up calls the program's own WinMain.
  symboles=$(i686-w64-mingw32-nm "$exe")
  grep -Eq ' T _WinMain@16$' <<<"$symboles" || echec "$exe has no WinMain of its own"

  verifier_imports "$exe"
  verifier_imports "$windows/tests/verifier_fenetre.exe"
  # The console is a console program: a window with its prompt, and
  # Ctrl-C through the console's control handler.
  local console_exe=$windows/outils/console.exe
  [ -f "$console_exe" ] || echec "$console_exe was not built"
  entetes=$(i686-w64-mingw32-objdump -p "$console_exe")
  grep -Eq '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)' <<<"$entetes" &&
    grep -Eq '^Subsystem[[:space:]]+0+3[[:space:]]' <<<"$entetes" ||
    echec "$console_exe is not a 32-bit Windows console program"
  # As the driver's, and long paths where Windows allows them.
  verifier_vista_manifeste "$console_exe" "$entetes"
  tr -d '\000\n\r' <"$console_exe" | grep -aq '<longPathAware[^>]*>true</longPathAware>' ||
    echec "$console_exe's manifest does not declare long paths"
  verifier_imports "$console_exe"
  if command -v file >/dev/null; then
    echo "windows.sh: $(file "$exe")"
  else
    echo "windows.sh: $exe: PE32 GUI program"
  fi
  echo "windows.sh: $bin/ holds the program alone; it imports nothing beyond Windows"
  local ensemble
  for ensemble in "${ensembles_unites[@]}"; do
    verifier_ensemble "$ensemble"
  done
}

# Configures the cross build in folder $1, further arguments given to cmake.
configurer_windows() {
  local dossier=$1
  shift
  cmake -S . -B "$dossier" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$racine/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE="$type_construction" \
    -DAVERTISSEMENTS_FATALS="$fatals" "$@" >/dev/null
}

construire() {
  # LIEN given empty when unset, so that a build for the host leaves
  # nothing behind in the cache.
  configurer_windows "$windows" -DLIEN="$lien" -DLIEN_BIBLIOTHEQUE="$lien_bibliotheque"
  cmake --build "$windows" -j"$jobs"
  retirer_anciens
  verifier_sorties
}

# The commit the zip is made from: the short hash, "-dirty" when the
# worktree has changes. A clone owned by another user (CI runs as root) is
# still read.
version_depot() {
  git -c safe.directory="$racine" -C "$racine" describe --always --dirty 2>/dev/null || echo inconnue
}

# UTF-8 with a byte order mark, so that every Notepad reads the accents,
# and CRLF line ends; @VERSION@ filled in, the lines marked @$3@ kept
# (marker removed), those marked @$4@ dropped.
texte_windows() {
  printf '\xEF\xBB\xBF'
  sed -e "/^@$4@/d" -e "s/^@$3@ \{0,1\}//" -e "s|@VERSION@|$2|g" -e 's/$/\r/' "$1"
}

# The zip for labs: the program, the console, the guide, and the recorders
# in a folder of their own with their short text. No library under a
# vendor's file name stands beside the program: the lab puts the vendor's
# library there (and the recorder only to record a session). The files
# carry the commit's date and zip -X drops owners and permissions, so one
# commit gives one zip.
zip_paquet=""
paquet() {
  local version dossier contenu date_commit
  local fichiers=(acquisition.exe LISEZMOI.txt enregistreur/SP5.dll enregistreur/SYSAMPCI.dll
    enregistreur/LISEZMOI.txt)
  [ -n "$lien" ] || fichiers+=(console.exe)
  version=$(version_depot)
  dossier=$windows/paquet
  contenu=$dossier/contenu
  rm -rf "$dossier"
  mkdir -p "$contenu/enregistreur"
  cp "$windows/bin/acquisition.exe" "$contenu/"
  # console.exe speaks only our own link: never beside the host's program.
  [ -n "$lien" ] || cp "$windows/outils/console.exe" "$contenu/"
  cp "$windows/enregistreur/SP5.dll" "$windows/enregistreur/SYSAMPCI.dll" "$contenu/enregistreur/"
  # The host's guide (Install from a notebook) only with the host's
  # program; ours says first that it serves the console and the tests, and
  # how to build the host's.
  local garder=CONSOLE jeter=HOTE
  [ -n "$lien" ] && garder=HOTE jeter=CONSOLE
  texte_windows paquet/LISEZMOI.txt "$version" "$garder" "$jeter" >"$contenu/LISEZMOI.txt"
  texte_windows paquet/enregistreur.txt "$version" "$garder" "$jeter" >"$contenu/enregistreur/LISEZMOI.txt"
  date_commit=$(git -c safe.directory="$racine" -C "$racine" log -1 --format=%ct 2>/dev/null || date +%s)
  (cd "$contenu" && touch -d "@$date_commit" "${fichiers[@]}")
  zip_paquet=$racine/$dossier/acquisition-windows-$version.zip
  (cd "$contenu" && TZ=UTC zip -q -X -D "$zip_paquet" "${fichiers[@]}")
  rm -rf "$contenu"
  tests/windows/verifier_paquet.sh "$zip_paquet" "$windows" \
    "$([ -n "$lien" ] && echo hote || echo console)" ||
    echec "the zip $zip_paquet is not what a lab must get"
  echo "windows.sh: $zip_paquet"
  unzip -l "$zip_paquet" | sed 's/^/windows.sh:   /'
  paquet_simulation "$version" "$date_commit" "$garder" "$jeter"
}

# Beside it, for practising without a unit: the simulated libraries at the
# top level and their short text, nothing else. They never travel in the
# lab's zip, where they would stand in the vendor's place.
paquet_simulation() {
  local version=$1 date_commit=$2 garder=$3 jeter=$4
  local contenu=$windows/paquet/simulation
  local zip_simulation=$racine/$windows/paquet/acquisition-simulation-$version.zip
  local fichiers=(SP5.dll SYSAMPCI.dll SIMULATION.txt)
  rm -rf "$contenu"
  mkdir -p "$contenu"
  cp "$windows/simulation/SP5.dll" "$windows/simulation/SYSAMPCI.dll" "$contenu/"
  texte_windows paquet/simulation.txt "$version" "$garder" "$jeter" >"$contenu/SIMULATION.txt"
  (cd "$contenu" && touch -d "@$date_commit" "${fichiers[@]}")
  (cd "$contenu" && TZ=UTC zip -q -X -D "$zip_simulation" "${fichiers[@]}")
  rm -rf "$contenu"
  tests/windows/verifier_simulation.sh "$zip_simulation" "$windows" ||
    echec "the zip $zip_simulation is not what practising needs"
  echo "windows.sh: $zip_simulation"
  unzip -l "$zip_simulation" | sed 's/^/windows.sh:   /'
}

construire_natif() {
  scripts/dependances.sh base
  cmake -S . -B "$natif" -G Ninja -DCMAKE_BUILD_TYPE="$type_construction" \
    -DAVERTISSEMENTS_FATALS="$fatals" >/dev/null
  cmake --build "$natif" -j"$jobs"
}

# Wine's own settings for every run: a prefix of our own under the build
# folder, 32-bit, quiet, and no offer to download Mono or Gecko (no network).
preparer_wine() {
  export WINEPREFIX=$racine/$windows/wine
  export WINEARCH=win32
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "windows.sh: creating the Wine prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    xvfb-run -a sh -c 'wineboot -i >/dev/null 2>&1; wineserver -w'
    [ -f "$WINEPREFIX/system.reg" ] || echec "wineboot could not create $WINEPREFIX"
  fi
}

# The program built through LIEN against a folder made of our own library's
# archive and tests/lien_hote/mathlink.h, which declares only the calls the
# driver's contract names: a call outside them fails this build.
lien_hote=$windows/lien_hote
construire_lien_hote() {
  local dossier=$lien_hote/dossier
  mkdir -p "$dossier"
  cp tests/lien_hote/mathlink.h "$dossier/"
  cp "$windows/lib/libmathlink.a" "$dossier/"
  configurer_windows "$lien_hote/construction" -DLIEN="$racine/$dossier"
  cmake --build "$lien_hote/construction" -j"$jobs" --target acquisition
  echo "windows.sh: $lien_hote/construction/bin/acquisition.exe built against $dossier"
  # The same against each variant of that header (tests/lien_hote/variantes),
  # side by side, one job each.
  cmake -S tests/lien_hote/variantes -B "$lien_hote/variantes" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$racine/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE="$type_construction" \
    -DAVERTISSEMENTS_FATALS="$fatals" -DSOURCES="$racine" \
    -DBIBLIOTHEQUE="$racine/$windows/lib/libmathlink.a" >/dev/null
  cmake --build "$lien_hote/variantes" -j"$jobs"
  echo "windows.sh: the variants of the header built in $lien_hote/variantes"
}

# The program and the simulated units built with a toolchain file that
# names only the compilers (cmake/chaine_minimale.cmake), as a mingw-w64 on
# Windows itself needs none: the reals' flags and the static runtime must
# come from the project's CMake files. Nothing beyond Windows imported.
chaine_minimale=$windows/chaine_minimale
construire_chaine_minimale() {
  cmake -S . -B "$chaine_minimale" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$racine/cmake/chaine_minimale.cmake" \
    -DCMAKE_BUILD_TYPE="$type_construction" -DAVERTISSEMENTS_FATALS="$fatals" >/dev/null
  cmake --build "$chaine_minimale" -j"$jobs" --target acquisition SP5 SYSAMPCI
  local f
  for f in bin/acquisition.exe simulation/SP5.dll simulation/SYSAMPCI.dll; do
    verifier_imports "$chaine_minimale/$f"
  done
  echo "windows.sh: $chaine_minimale built with a toolchain naming only the compilers; nothing imported beyond Windows"
}

tester() {
  local debut=$SECONDS
  [ -z "$lien" ] || echec "test runs our console against the program: build it without LIEN"
  construire
  paquet
  construire_lien_hote
  construire_chaine_minimale
  construire_natif
  preparer_wine
  xvfb-run -a -s "-screen 0 1024x768x24" tests/windows/sous_wine.sh "$windows" "$natif" "$zip_paquet" \
    "$lien_hote/construction/bin/acquisition.exe" "$racine/$lien_hote/variantes" "$racine/$chaine_minimale"
  echo "windows.sh: Windows run took $((SECONDS - debut)) s"
}

case "${1:-}" in
  build) construire ;;
  paquet)
    construire
    paquet
    ;;
  test) tester ;;
  *)
    echo "usage: $0 build|paquet|test" >&2
    exit 2
    ;;
esac
