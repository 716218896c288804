#!/usr/bin/env bash
# The Windows program under Wine, driven by the native console.
#
#   tests/windows/sous_wine.sh BUILD_WINDOWS BUILD_NATIF [ZIP [PROGRAMME_LIEN_HOTE [VARIANTES [CHAINE_MINIMALE]]]]
#
# Runs inside an X display (scripts/windows.sh starts it under xvfb-run) with
# WINEPREFIX, WINEARCH and WINEDEBUG set. BUILD_WINDOWS/bin holds the program
# alone, as a lab gets it; each part assembles the program folder it needs
# in a temporary folder (the program, and the simulated unit libraries of
# BUILD_WINDOWS/simulation beside it). The parts, each timed:
#   1. the end-to-end test programs of the native build, with the console
#      starting `wine .../acquisition.exe` (ACQUISITION_PILOTE) from a
#      program folder with both simulated libraries;
#   2. the sessions of tests/windows/sessions: each runs once natively and
#      once under Wine; both outputs must equal the expected one and the
#      simulated units' journals of the two runs must be the same bytes;
#      then again with the libraries of BUILD_WINDOWS/simulation_stdcall,
#      the same units built stdcall with plain names; then the program's
#      end (Uninstall, host killed, window closed) with a thread asleep in
#      the LireFifo of BUILD_WINDOWS/tests/bloquee/SP5.dll; and a 10 s
#      PCI acquisition whose window is closed after 1 s;
#   3. library loading: only from the program's own folder, never from the
#      current directory or PATH;
#   4. the icon window, checked by verifier_fenetre.exe from another Windows
#      process, and the show command 0;
#   5. the zip for labs (ZIP, made by scripts/windows.sh paquet) and the
#      zip for practising beside it, whose simulated libraries every part
#      that unpacks the lab's zip puts beside the program: its list
#      and guide, then unpacked into fresh folders with one simulated library
#      copied in the vendor library's place, an SP5 and a PCI session, and
#      the notice of a simulated library loaded without its variable;
#   6. recording and replay: the recorders of BUILD_WINDOWS/enregistreur in
#      front of the simulated libraries (renamed *_constructeur.dll), then the
#      simulated library alone replaying the trace: the same replies and the
#      same journal; an edited trace diverges once; without the vendor's
#      library the driver says it is missing; the kept cases of tests/cas;
#   7. the program built against a link library that offers only the calls
#      the driver's contract names (PROGRAMME_LIEN_HOTE, made by
#      scripts/windows.sh test through LIEN): the end-to-end tests of both
#      units against it; then the programs built against the variants of
#      that header (VARIANTES, tests/lien_hote/variantes): the SP5 and PCI
#      sessions against each, and the program whose library is stdcall
#      behind a header without a convention ending with its text; and the
#      program built with a toolchain file naming only the compilers
#      (CHAINE_MINIMALE): every session's output the cross build's, byte
#      for byte;
#   8. console.exe from the unpacked zip, one simulated library beside the
#      program in a folder named outside ASCII: a session per unit with
#      Exporter and Tracer (the native console's lines and files), Verifier
#      on each unit working, silent, absent and without library (the native
#      console's report), Ctrl-C at its console, the console killed (what it
#      started goes with it), a recording with the zip's recorder replayed
#      natively, and what a recording costs.
# Exit status: 0 when every check passed.
set -uo pipefail

if [ $# -lt 2 ] || [ $# -gt 6 ]; then
  echo "usage: $0 BUILD_WINDOWS BUILD_NATIF [ZIP [PROGRAMME_LIEN_HOTE [VARIANTES [CHAINE_MINIMALE]]]]" >&2
  exit 2
fi
ici=$(cd "$(dirname "$0")" && pwd)
bin_w=$(cd "$1/bin" && pwd)
sim_w=$(cd "$1/simulation" && pwd)
stdcall_w=$(cd "$1/simulation_stdcall" && pwd)
enr_w=$(cd "$1/enregistreur" && pwd)
tests_w=$(cd "$1/tests" && pwd)
bloquee_w=$tests_w/bloquee
bin_n=$(cd "$2/bin" && pwd)
zip_paquet=${3:-}
programme_lien_hote=${4:-}
variantes_lien_hote=${5:-}
chaine_minimale=${6:-}
wine=$(command -v wine)
console=$bin_n/console
jobs=${JOBS:-$(nproc)}
# Test programs that link session_console but do not drive the driver under
# test: the helper's own tests, the console against its test driver, and
# the recording tests, which assemble native program folders of their own
# (part 6 records and replays with the Windows program).
programmes_exclus=${PROGRAMMES_EXCLUS_WINE:-"test_session_console test_console_pilote test_enregistrement"}
# Tests that cannot hold under Wine. Fin.StatutsDeSortie ends one session
# with FermerFenetre[], which is SIGTERM on POSIX: Wine has no handler for it
# and the Windows process dies of the signal (status 143). The window's
# WM_CLOSE is checked in part 4 instead; the other exit statuses are checked
# by the sessions of part 2.
filtre_gtest=${FILTRE_GTEST_WINE:-"-Fin.StatutsDeSortie"}

travail=$(mktemp -d "${TMPDIR:-/tmp}/sous_wine.XXXXXX")
echecs=0
resume=()

ok() { echo "ok: $*"; }
echec() {
  echo "ECHEC: $*"
  echecs=$((echecs + 1))
}

# A Windows path for a POSIX one: Wine's drive Z: is the root.
chemin_windows() { printf 'Z:%s' "${1//\//\\}"; }
# Standard error of a Windows program without its carriage returns.
erreurs_de() { tr -d '\r' <"$1"; }
# The environment lines "(* env NAME=VALUE *)" of a session file.
env_de() { grep -E '^\(\* env [A-Z_0-9]+=.* \*\)$' "$1" | sed -e 's/^(\* env //' -e 's/ \*)$//'; }

# A program folder as a lab makes one: $1 the folder, made here, with the
# program copied into it and then each further argument (a unit library)
# beside it.
assembler_programme() {
  local dossier=$1
  shift
  mkdir -p "$dossier"
  cp "$bin_w/acquisition.exe" "$dossier/"
  [ $# -eq 0 ] || cp "$@" "$dossier/"
}

# The folder most parts use: the program with both simulated libraries.
dossier_programme=$travail/programme
assembler_programme "$dossier_programme" "$sim_w/SP5.dll" "$sim_w/SYSAMPCI.dll"
pilote="$wine $dossier_programme/acquisition.exe"

# One wineserver for the whole run: each program then starts in a fraction
# of a second. It stops (with any Wine process left behind) at the end.
wineserver -p
terminer() {
  wineserver -k 2>/dev/null
  rm -rf "$travail"
}
trap terminer EXIT

partie() {
  debut_partie=$SECONDS
  echo
  echo "== $*"
}
fin_partie() { resume+=("$1: $((SECONDS - debut_partie)) s"); }

# ---------------------------------------------------------------------------
partie "1. end-to-end tests of the native build, driving the Windows program"
# Every test program that starts the console through session_console (its
# file holds the variable's name), but those that drive a stand-in of their
# own or no console at all.
programmes=()
for f in "$bin_n"/*; do
  [ -x "$f" ] && [ -f "$f" ] || continue
  case " $programmes_exclus " in *" $(basename "$f") "*) continue ;; esac
  grep -q ACQUISITION_PILOTE "$f" && programmes+=("$f")
done
if [ ${#programmes[@]} -eq 0 ]; then
  echec "no end-to-end test program in $bin_n"
fi
# Runs the test programs given after the first three arguments against the
# driver command $1 ($2 names the run in the log), GoogleTest filter $3:
# each program is cut into shards run side by side (GoogleTest sharding),
# at most $jobs at a time.
bout_en_bout_sous_wine() {
  local pil=$1 etiquette=$2 filtre=$3 programme nom nb tranches i en_cours=0 passes rates log statut
  shift 3
  mkdir -p "$travail/e2e_$etiquette"
  for programme in "$@"; do
    nom=$(basename "$programme")
    nb=$("$programme" --gtest_list_tests --gtest_filter="$filtre" | grep -c '^  ')
    tranches=$(( nb < jobs ? (nb > 0 ? nb : 1) : jobs ))
    echo "$nom: $nb tests in $tranches shards"
    for ((i = 0; i < tranches; i++)); do
      if [ "$en_cours" -ge "$jobs" ]; then
        wait -n
        en_cours=$((en_cours - 1))
      fi
      (
        cd "$travail" &&
          ACQUISITION_PILOTE="$pil" GTEST_TOTAL_SHARDS=$tranches GTEST_SHARD_INDEX=$i \
            timeout -k 5 600 "$programme" --gtest_filter="$filtre" --gtest_color=no \
            >"$travail/e2e_$etiquette/$nom.$i.log" 2>&1
        echo "$?" >"$travail/e2e_$etiquette/$nom.$i.statut"
      ) &
      en_cours=$((en_cours + 1))
    done
  done
  wait
  for programme in "$@"; do
    nom=$(basename "$programme")
    passes=0
    rates=()
    for log in "$travail/e2e_$etiquette/$nom".*.log; do
      passes=$((passes + $(grep -c '^\[       OK \]' "$log")))
      statut=$(cat "${log%.log}.statut")
      if [ "$statut" != 0 ]; then
        rates+=("$(basename "$log")")
        echo "    --- $(basename "$log"), status $statut:"
        grep -v '^\[ *\(RUN\|OK\) *\]' "$log" | sed 's/^/    /' | head -60
      fi
    done
    if [ ${#rates[@]} -eq 0 ]; then
      ok "$nom under Wine ($etiquette): $passes tests passed"
    else
      echec "$nom under Wine ($etiquette): $passes tests passed, failures in ${rates[*]}"
    fi
  done
}
bout_en_bout_sous_wine "$pilote" programme "$filtre_gtest" "${programmes[@]}"
fin_partie "end-to-end tests"

# ---------------------------------------------------------------------------
partie "2. sessions: native and Windows runs against the expected output"

# Runs session file $1 with the console, the driver given by pilote $2
# (empty: the native one), output in $3, journal path $4.
executer_session() {
  local fichier=$1 pil=$2 sortie=$3 journal=$4 env_session
  # The session's environment lines; @JOURNAL@ stands for this run's
  # journal file.
  mapfile -t env_session < <(env_de "$fichier")
  env_session=("${env_session[@]//@JOURNAL@/$journal}")
  rm -f "$journal"
  local argpilote=()
  [ -n "$pil" ] && argpilote=(--pilote "$pil")
  (cd "$travail" && timeout -k 5 120 env "${env_session[@]}" "$console" "${argpilote[@]}" "$fichier") \
    >"$sortie" 2>"$sortie.erreurs"
  echo "$?" >"$sortie.statut"
}

# The run of executer_session whose output is $2, named $1 in the log:
# status 0 and the expected output $3 (at most $4 lines of the difference
# shown). Status 1 otherwise.
sortie_attendue() {
  local etiquette=$1 sortie=$2 attendu=$3
  if [ "$(cat "$sortie.statut")" = 0 ] && diff -u "$attendu" "$sortie" >"$sortie.diff"; then
    ok "$etiquette: output as expected"
  else
    echec "$etiquette: status $(cat "$sortie.statut"), output differs"
    sed 's/^/    /' "$sortie.diff" | head -"$4"
    sed 's/^/    stderr: /' "$sortie.erreurs" | head -10
    return 1
  fi
}
# The unit's journal $3 of a run named $1 must be the native run's $2.
journal_natif() {
  if cmp -s "$2" "$3"; then
    ok "$1: the unit's journal is the native run's"
  else
    echec "$1: the unit's journal differs from the native run's"
  fi
}

for session in "$ici"/sessions/*.m; do
  nom=$(basename "$session" .m)
  attendu=${session%.m}.attendu
  executer_session "$session" "" "$travail/$nom.natif" "$travail/$nom.natif.journal"
  executer_session "$session" "$pilote" "$travail/$nom.wine" "$travail/$nom.wine.journal"
  for cote in natif wine; do
    if [ "$(cat "$travail/$nom.$cote.statut")" != 0 ]; then
      echec "$nom ($cote): the console ended with status $(cat "$travail/$nom.$cote.statut")"
      sed 's/^/    /' "$travail/$nom.$cote.erreurs"
    fi
    if diff -u "$attendu" "$travail/$nom.$cote" >"$travail/$nom.$cote.diff"; then
      ok "$nom ($cote): output as expected"
    else
      echec "$nom ($cote): output differs from $(basename "$attendu")"
      sed 's/^/    /' "$travail/$nom.$cote.diff" | head -40
      sed 's/^/    stderr: /' "$travail/$nom.$cote.erreurs" | head -10
    fi
  done
  if [ -f "$travail/$nom.natif.journal" ] || [ -f "$travail/$nom.wine.journal" ]; then
    if cmp -s "$travail/$nom.natif.journal" "$travail/$nom.wine.journal"; then
      ok "$nom: the unit's journal is the same under Wine ($(wc -l <"$travail/$nom.wine.journal") lines)"
    else
      echec "$nom: the unit's journal differs under Wine"
      diff -u "$travail/$nom.natif.journal" "$travail/$nom.wine.journal" 2>&1 | cat -A | head -20 | sed 's/^/    /'
    fi
  fi
done
fin_partie "sessions"

# ---------------------------------------------------------------------------
partie "2a. the unit libraries built stdcall with plain names, whole sessions"
# A vendor's .def file gives plain names to stdcall functions, which take
# their arguments off the stack themselves: called as cdecl, the first call
# answers and the next one crashes. Every session again with the simulated
# libraries built that way: the same output, the same journal as natively.
dossier_stdcall=$travail/programme_stdcall
assembler_programme "$dossier_stdcall" "$stdcall_w/SP5.dll" "$stdcall_w/SYSAMPCI.dll"
for session in "$ici"/sessions/*.m; do
  nom=$(basename "$session" .m)
  executer_session "$session" "$wine $dossier_stdcall/acquisition.exe" "$travail/$nom.stdcall" \
    "$travail/$nom.stdcall.journal"
  sortie_attendue "$nom (stdcall libraries)" "$travail/$nom.stdcall" "${session%.m}.attendu" 20
  if [ -f "$travail/$nom.natif.journal" ]; then
    journal_natif "$nom (stdcall libraries)" "$travail/$nom.natif.journal" "$travail/$nom.stdcall.journal"
  fi
done
fin_partie "stdcall libraries"

# ---------------------------------------------------------------------------
partie "2e. unit libraries that leave the floating-point state dirty, whole sessions"
# tests/windows/unite_sale.cpp, built cdecl and stdcall, forwards to the
# simulated unit and leaves after each call what UNITE_SALE names: a real on
# the x87 stack from each entry point the driver declares void, MMX without
# EMMS, a changed x87 control word or MXCSR (exceptions unmasked), the
# direction flag set. Before the driver put the state back after each call,
# 03_sp5 answered Indeterminate after 8 calls with a real left, and every
# other kind crashed the driver (or Wine's debugger held it). Each unit's
# session must give the expected output and the native run's journal.
# The library also answers the unit absent, saying the mode on stderr,
# unless the driver set the error mode that keeps every box of the loader
# and the system away: these sessions show it too.
sale_w=$tests_w/sale
sale_stdcall_w=$tests_w/sale_stdcall
for convention in cdecl stdcall; do
  bibliotheque_sale=$sale_w/unite_sale.dll
  [ "$convention" = stdcall ] && bibliotheque_sale=$sale_stdcall_w/unite_sale.dll
  for unite_session in SP5:03_sp5 SYSAMPCI:04_pci; do
    unite=${unite_session%%:*}
    nom=${unite_session##*:}
    dossier=$travail/sale_${convention}_$unite
    assembler_programme "$dossier"
    cp "$bibliotheque_sale" "$dossier/$unite.dll"
    cp "$sim_w/$unite.dll" "$dossier/${unite}_simulation.dll"
    for salete in reel mmx controle mxcsr direction reel+mmx+controle+mxcsr+direction; do
      sortie=$travail/$nom.sale_${convention}_$salete
      UNITE_SALE=$salete executer_session "$ici/sessions/$nom.m" "$wine $dossier/acquisition.exe" \
        "$sortie" "$sortie.journal"
      sortie_attendue "$nom ($salete left by a $convention library)" "$sortie" \
        "$ici/sessions/$nom.attendu" 10 &&
        journal_natif "$nom ($salete left by a $convention library)" "$travail/$nom.natif.journal" \
          "$sortie.journal"
    done
  done
done
fin_partie "dirty floating-point state"

# ---------------------------------------------------------------------------
partie "2c. the end of the program while a thread sleeps inside a unit's library"
# The SP5.dll of tests/windows/unite_bloquee.cpp forwards to the simulated
# unit but sleeps 30 s in LireFifo holding a lock that its detach code takes
# too. Whether the end comes from Uninstall (a background acquisition stuck),
# from the host killed (a blocking acquisition stuck) or from the window
# closed (a background acquisition stuck), with or without the recorder in
# front, the process must be gone within the watchdog's 2 s, plus what Wine
# takes to start and end a process.
borne_fin=5

# The Windows process of the console $1: its child with a -linkname.
pilote_de() {
  local statut enfant
  for statut in $(grep -l "^PPid:[[:space:]]*$1\$" /proc/[0-9]*/status 2>/dev/null); do
    enfant=${statut%/status}
    if tr '\0' '\n' <"$enfant/cmdline" 2>/dev/null | grep -qx -- -linkname; then
      echo "${enfant#/proc/}"
      return
    fi
  done
}
# The link name on the command line of process $1.
nom_lien_de() { tr '\0' '\n' <"/proc/$1/cmdline" 2>/dev/null | sed -n '/^-linkname$/{n;p;q}'; }

# Seconds, with tenths, until process $1 is gone (at most 40): ended, or a
# zombie that its parent, the console, has not waited for yet.
attendre_disparition() {
  local i etat
  for ((i = 0; i < 400; i++)); do
    etat=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2>/dev/null)
    [ -z "$etat" ] || [ "$etat" = Z ] && break
    sleep 0.1
  done
  awk -v n="$i" 'BEGIN { printf "%.1f", n / 10 }'
}

# Sends each command after the first two arguments (the console's input and
# output descriptors), each to be answered 1; at the first other answer,
# status 1 with `commande` and `reponse` saying which and what.
configurer_unite() {
  local vers=$1 depuis=$2
  shift 2
  for commande in "$@"; do
    echo "$commande" >&"$vers"
    reponse=""
    read -r -t 30 -u "$depuis" reponse
    [ "$reponse" = 1 ] || return 1
  done
}

# Ends a dialogue: the console $1's input (descriptor $2) closed, the
# console and its driver $3 (if any) killed.
arreter_console() {
  local pid_console=$1 entree=$2 pid_pilote=$3
  exec {entree}>&-
  kill -KILL "$pid_console" 2>/dev/null
  [ -n "$pid_pilote" ] && kill -KILL "$pid_pilote" 2>/dev/null
  wait "$pid_console" 2>/dev/null
}

fin_bloquee() {
  local avec=$1 scenario=$2 dossier=$travail/bloquee_$1_$2 reponse commande duree="" pid_pilote nom_lien
  if [ "$avec" = enregistreur ]; then
    assembler_programme "$dossier" "$enr_w/SP5.dll"
    cp "$bloquee_w/SP5.dll" "$dossier/SP5_constructeur.dll"
  else
    assembler_programme "$dossier" "$bloquee_w/SP5.dll"
  fi
  cp "$sim_w/SP5.dll" "$dossier/SP5_simulation.dll"
  coproc BLOQUE { cd "$travail" && SP5_SIMULATION=rythme=immediat BLOCAGE_LIREFIFO=30 \
    SP5_ENREGISTREMENT="trace=$dossier/trace.txt" exec "$console" --pilote "$wine $dossier/acquisition.exe" 2>/dev/null; }
  local pid_console=$BLOQUE_PID entree=${BLOQUE[1]} sortie=${BLOQUE[0]}
  local pret=oui
  configurer_unite "$entree" "$sortie" 'iCanOuvrir["SysamSP5"]' 'iCanConfigEntrees[{0}, {10.}, {}]' \
    'iCanConfigEchantillon[1000., 100]' || pret=non
  pid_pilote=$(pilote_de "$pid_console")
  if [ "$pret" != oui ] || [ -z "$pid_pilote" ]; then
    echec "stuck library ($avec, $scenario): $commande answered '$reponse'"
  else
    case $scenario in
      Uninstall)
        echo 'iCanLancer[]' >&"$entree"
        read -r -t 30 -u "$sortie" reponse
        sleep 1
        echo 'Uninstall[]' >&"$entree"
        duree=$(attendre_disparition "$pid_pilote") ;;
      hote_tue)
        echo 'iCanAcquerir[]' >&"$entree"
        sleep 1
        kill -KILL "$pid_console"
        duree=$(attendre_disparition "$pid_pilote") ;;
      fenetre_fermee)
        echo 'iCanLancer[]' >&"$entree"
        read -r -t 30 -u "$sortie" reponse
        nom_lien=$(nom_lien_de "$pid_pilote")
        "$wine" "$tests_w/verifier_fenetre.exe" fermer "$nom_lien" 1000 $((borne_fin * 1000)) \
          >"$dossier/verifier.log" 2>&1
        duree=$(attendre_disparition "$pid_pilote") ;;
    esac
    if awk -v d="$duree" -v b="$borne_fin" 'BEGIN { exit !(d <= b) }'; then
      ok "stuck library ($avec): after $scenario the driver is gone in $duree s (bound $borne_fin s)"
    else
      echec "stuck library ($avec): after $scenario the driver is still there $duree s later (bound $borne_fin s)"
      [ -f "$dossier/verifier.log" ] && sed 's/^/    /' "$dossier/verifier.log"
    fi
  fi
  arreter_console "$pid_console" "$entree" "$pid_pilote"
}
for avec in seule enregistreur; do
  for scenario in Uninstall hote_tue fenetre_fermee; do
    fin_bloquee "$avec" "$scenario"
  done
done
fin_partie "stuck library"

# ---------------------------------------------------------------------------
partie "2f. a unit library that faults: the driver ends at once and says where"
# unite_sale.cpp with UNITE_FAUTE=NAME:N faults (an access violation) at the
# N-th call of NAME, before forwarding it. Nothing may hold the driver (no
# box of the system, no debugger: Wine's would wait for ever): its filter
# says where on standard error and ends it with status 4; the console then
# says that the driver failed inside the unit's library and what to do.
# Behind the recorder, its trace holds every call that returned: the
# simulated unit's journal, call for call (a run of empty reads counted as
# its reads). Blocking and background SP5 acquisitions, a PCI blocking one.
borne_faute=10
# The calls of a trace, without time and thread, a run of N empty reads as
# N lines; then those of a journal.
appels_trace() {
  awk '$1 ~ /^[0-9]+$/ && $2 ~ /^[0-9]+$/ {
         $1 = $2 = $3 = ""; sub(/^ +/, "")
         n = 1
         if (match($0, / x[0-9]+$/)) { n = substr($0, RSTART + 2) + 0; $0 = substr($0, 1, RSTART - 1) }
         for (i = 0; i < n; i++) print
       }' "$1"
}
faute_unite() {
  local unite=$1 point=$2 nom=$3 avec=$4 lignes=$5
  local dossier=$travail/faute_${nom}_$avec sortie=$travail/faute_${nom}_$avec.sortie
  local session=$travail/faute_$nom.m
  local bib_sale=$tests_w/sale/unite_sale.dll
  if [ "$avec" = enregistreur ]; then
    assembler_programme "$dossier" "$enr_w/$unite.dll"
    cp "$bib_sale" "$dossier/${unite}_constructeur.dll"
  else
    assembler_programme "$dossier"
    cp "$bib_sale" "$dossier/$unite.dll"
  fi
  cp "$sim_w/$unite.dll" "$dossier/${unite}_simulation.dll"
  printf '%s\n' "(* env ${unite}_SIMULATION=rythme=immediat;journal=@JOURNAL@ *)" "$lignes" >"$session"
  local debut=$SECONDS
  (
    export UNITE_FAUTE=$point:2 "${unite}_ENREGISTREMENT=trace=$dossier/trace.txt"
    executer_session "$session" "$wine $dossier/acquisition.exe" "$sortie" "$sortie.journal"
  )
  local duree=$((SECONDS - debut)) erreurs fautif=$unite.dll
  [ "$avec" = enregistreur ] && fautif=${unite}_constructeur.dll
  erreurs=$(erreurs_de "$sortie.erreurs")
  if [ "$duree" -le "$borne_faute" ] &&
     grep -qxF "Erreur : faute dans la bibliotheque de l'unite, le pilote s'arrete : $fautif (exception 0xC0000005)" <<<"$erreurs" &&
     grep -qF "console: Erreur : le lien avec le pilote est rompu (le pilote s'est arrete sur une faute dans la bibliotheque de l'unite, statut 4)" <<<"$erreurs" &&
     grep -qF "console: que faire : La bibliothèque du constructeur" <<<"$erreurs"; then
    ok "$nom ($avec): the fault in $fautif ends the driver in $duree s (bound $borne_faute s), said by the driver and the console"
  else
    echec "$nom ($avec): after the fault in $fautif, $duree s (bound $borne_faute s), or the texts are not there"
    sed 's/^/    stderr: /' <<<"$erreurs" | head -10
  fi
  if [ "$avec" = enregistreur ]; then
    # Each call of the trace begins with the journal's line (the trace adds
    # the words read).
    if [ -s "$sortie.journal" ] &&
       appels_trace "$dossier/trace.txt" | awk -v journal="$sortie.journal" '
         BEGIN { while ((getline l < journal) > 0) attendu[++n] = l }
         { ++i; if (i > n || index($0, attendu[i]) != 1) { print "call " i ": trace \"" $0 "\", journal \"" attendu[i] "\""; faux = 1 } }
         END { if (i != n) { print i " calls in the trace, " n " in the journal"; faux = 1 }; exit faux }' >"$sortie.diff"; then
      ok "$nom ($avec): the trace holds every call that returned ($(wc -l <"$sortie.journal") calls)"
    else
      echec "$nom ($avec): the trace and the unit's journal differ"
      head -10 "$sortie.diff" | sed 's/^/    /'
    fi
  fi
}
for avec in seule enregistreur; do
  faute_unite SP5 LireFifo sp5_bloquante "$avec" "$(printf '%s\n' 'iCanOuvrir["SysamSP5"]' \
    'iCanConfigEntrees[{0}, {10.}, {}]' 'iCanConfigEchantillon[10., 1000]' 'iCanAcquerir[]' 'CanTemps[]')"
  faute_unite SP5 LireFifo sp5_fond "$avec" "$(printf '%s\n' 'iCanOuvrir["SysamSP5"]' \
    'iCanConfigEntrees[{0}, {10.}, {}]' 'iCanConfigEchantillon[10., 1000]' 'iCanLancer[]' 'Pause[1]' \
    'CanPaquet[0]')"
  faute_unite SYSAMPCI AcquerirTable pci_bloquante "$avec" "$(printf '%s\n' 'iCanOuvrir["SysamPCI"]' \
    'iCanConfigEntrees[{0}, {10.}, {}]' 'iCanConfigEchantillon[10., 100]' 'iCanAcquerir[]' \
    'iCanAcquerir[]' 'CanTemps[]')"
done
# A fault in the driver's own image (UNITE_FAUTE=...:pilote: the library
# jumps into the program's headers, which are not code): the driver's other
# text and status 5, the unit's library not blamed.
dossier_faute_pilote=$travail/faute_pilote
assembler_programme "$dossier_faute_pilote"
cp "$tests_w/sale/unite_sale.dll" "$dossier_faute_pilote/SP5.dll"
cp "$sim_w/SP5.dll" "$dossier_faute_pilote/SP5_simulation.dll"
printf '%s\n' 'iCanOuvrir["SysamSP5"]' 'iCanConfigEntrees[{0}, {10.}, {}]' \
  'iCanConfigEchantillon[10., 1000]' 'iCanAcquerir[]' >"$travail/faute_pilote.m"
debut_faute=$SECONDS
UNITE_FAUTE=LireFifo:2:pilote executer_session "$travail/faute_pilote.m" \
  "$wine $dossier_faute_pilote/acquisition.exe" "$travail/faute_pilote.sortie" "$travail/faute_pilote.journal"
duree_faute=$((SECONDS - debut_faute))
erreurs_faute=$(erreurs_de "$travail/faute_pilote.sortie.erreurs")
if [ "$duree_faute" -le "$borne_faute" ] &&
   grep -qE "^Erreur : faute dans le pilote, il s'arrete : acquisition\.exe \(exception 0x[0-9A-F]{8}\)\$" <<<"$erreurs_faute" &&
   grep -qF "(le pilote s'est arrete sur une faute, statut 5)" <<<"$erreurs_faute" &&
   ! grep -qF "bibliotheque de l'unite" <<<"$erreurs_faute"; then
  ok "a fault in the driver's own image ends it in $duree_faute s with its own text and status 5"
else
  echec "a fault in the driver's own image: $duree_faute s (bound $borne_faute s), or not its text and status 5"
  sed 's/^/    stderr: /' <<<"$erreurs_faute" | head -10
fi
fin_partie "faulting library"

# ---------------------------------------------------------------------------
partie "2d. a 10 s PCI blocking acquisition, the window closed after 1 s"
# AcquerirTable holds the call for the whole acquisition; the window must
# still answer and its closing end the driver within the watchdog's bound.
dossier=$travail/pci_longue
assembler_programme "$dossier" "$sim_w/SYSAMPCI.dll"
coproc LONGUE { cd "$travail" && SYSAMPCI_SIMULATION=rythme=reel exec "$console" --pilote "$wine $dossier/acquisition.exe" 2>/dev/null; }
pid_console=$LONGUE_PID
entree=${LONGUE[1]}
sortie=${LONGUE[0]}
pret=oui
configurer_unite "$entree" "$sortie" 'iCanOuvrir["SysamPCI"]' 'iCanConfigEntrees[{0}, {10.}, {}]' \
  'iCanConfigEchantillon[1000., 10000]' || pret=non
pid_pilote=$(pilote_de "$pid_console")
if [ "$pret" = oui ] && [ -n "$pid_pilote" ]; then
  nom_lien=$(nom_lien_de "$pid_pilote")
  echo 'iCanAcquerir[]' >&"$entree"
  debut_longue=$SECONDS
  if "$wine" "$tests_w/verifier_fenetre.exe" fermer "$nom_lien" 1000 $((borne_fin * 1000)) >"$dossier/verifier.log" 2>&1 &&
     [ "$(attendre_disparition "$pid_pilote")" = 0.0 ]; then
    ok "10 s PCI acquisition: the window answers after 1 s, and its closing ends the driver within $borne_fin s ($((SECONDS - debut_longue)) s in all)"
  else
    echec "10 s PCI acquisition: the window closed after 1 s"
  fi
  sed 's/^/    /' "$dossier/verifier.log"
else
  echec "10 s PCI acquisition: $commande answered '$reponse'"
fi
arreter_console "$pid_console" "$entree" "$pid_pilote"
fin_partie "long PCI acquisition"

# ---------------------------------------------------------------------------
partie "2b. a background acquisition in real time, followed with CanPaquet"

# The rows of a matrix reply "{{a, b}, {c, d}}", one per line: "a, b".
lignes_matrice() {
  sed -e 's/^{{//' -e 's/}}$//' -e 's/}, {/\n/g' <<<"$1"
}

# Follows an acquisition of 8 channels, 10 frames 0.1 s apart, with the
# driver of pilote $1 (empty: native): each packet must start at the next
# frame, and the packets end to end must equal CanPaquet[1] at the end.
suivre_acquisition() {
  local pil=$1 cote=$2 reponse p=1 paquets=0 colonnes premier attendu
  local argpilote=()
  [ -n "$pil" ] && argpilote=(--pilote "$pil")
  coproc SUIVI { cd "$travail" && SP5_SIMULATION="rythme=reel;e0=constante(1.5)" exec "$console" "${argpilote[@]}" 2>&1; }
  local suivi_pid=$SUIVI_PID entree=${SUIVI[1]} sortie=${SUIVI[0]}
  local lignes=()
  demander() {
    echo "$1" >&"$entree"
    reponse=""
    read -r -t 20 -u "$sortie" reponse
  }
  local reussi=oui
  for commande in 'iCanOuvrir["SysamSP5"]' \
      'iCanConfigEntrees[{0, 1, 2, 3, 4, 5, 6, 7}, {10., 10., 10., 10., 10., 10., 10., 10.}, {}]' \
      'iCanConfigEchantillon[100000., 10]' 'iCanLancer[]'; do
    demander "$commande"
    if [ "$reponse" != 1 ]; then
      echec "background acquisition ($cote): $commande answered '$reponse'"
      reussi=non
      break
    fi
  done
  local fin=$((SECONDS + 15))
  while [ "$reussi" = oui ] && [ "$p" -le 10 ] && [ "$SECONDS" -lt "$fin" ]; do
    demander "CanPaquet[$p]"
    case "$reponse" in
      0) sleep 0.05; continue ;;
      "{{"*) ;;
      *) echec "background acquisition ($cote): CanPaquet[$p] answered '$reponse'"; reussi=non; break ;;
    esac
    mapfile -t rangees < <(lignes_matrice "$reponse")
    colonnes=$(awk -F', ' '{ print NF; exit }' <<<"${rangees[0]}")
    premier=${rangees[0]%%,*}
    attendu=$(awk -v p="$p" 'BEGIN { printf "%.9f", (p - 1) * 0.1 }')
    if [ "${#rangees[@]}" != 16 ] ||
       ! awk -v a="$premier" -v b="$attendu" 'BEGIN { d = a - b; exit !(d < 1e-9 && d > -1e-9) }'; then
      echec "background acquisition ($cote): CanPaquet[$p] gave ${#rangees[@]} rows starting at time $premier"
      reussi=non
      break
    fi
    for ((r = 0; r < 16; r++)); do
      lignes[r]=${lignes[r]:+${lignes[r]}, }${rangees[r]}
    done
    p=$((p + colonnes))
    paquets=$((paquets + 1))
  done
  if [ "$reussi" = oui ]; then
    demander "CanPaquet[1]"
    local tout
    tout=$(IFS=$'\n'; echo "${lignes[*]}" | paste -sd'|' - | sed -e 's/|/}, {/g' -e 's/^/{{/' -e 's/$/}}/')
    if [ "$p" -eq 11 ] && [ "$reponse" = "$tout" ] && [ "$paquets" -ge 2 ]; then
      ok "background acquisition ($cote): 10 frames in $paquets packets, none lost or repeated"
    else
      echec "background acquisition ($cote): frames up to $((p - 1)) in $paquets packets; end to end equal to CanPaquet[1]: $([ "$reponse" = "$tout" ] && echo yes || echo no)"
    fi
  fi
  demander "Uninstall[]"
  [ "$reponse" = 0 ] || echec "background acquisition ($cote): Uninstall[] answered '$reponse'"
  exec {entree}>&-
  timeout 20 tail --pid="$suivi_pid" -f /dev/null || kill -KILL "$suivi_pid" 2>/dev/null
  wait "$suivi_pid" 2>/dev/null
}
suivre_acquisition "" natif
suivre_acquisition "$pilote" wine
fin_partie "background acquisition"

# ---------------------------------------------------------------------------
partie "3. library loading: the program's own folder only"

# $1: folder the driver is copied to, $2: whether the unit libraries go
# with it, $3: current directory of the run; the replies to opening each
# unit, then the exit status.
essai_chargement() {
  local dossier=$1 avec=$2 courant=$3
  if [ "$avec" = oui ]; then
    assembler_programme "$dossier" "$sim_w/SP5.dll" "$sim_w/SYSAMPCI.dll"
  else
    assembler_programme "$dossier"
  fi
  (cd "$courant" && printf '%s\n' 'iCanOuvrir["SysamSP5"]' 'iCanOuvrir["SysamPCI"]' 'Uninstall[]' |
    WINEPATH="$(chemin_windows "$sim_w")" SP5_SIMULATION=rythme=immediat SYSAMPCI_SIMULATION=rythme=immediat \
      timeout -k 5 60 "$console" --pilote "$wine $dossier/acquisition.exe" 2>&1) |
    grep -v '^console: que faire : ' | tr '\n' ' '
}

# The unit libraries sit in the current directory and on Wine's PATH, not
# beside the program: they must not be found.
sans=$(essai_chargement "$travail/seul" non "$sim_w")
case "$sans" in
  "\"Erreur : "*"\" \"Erreur : "*"\" 0 ")
    ok "libraries in the current directory and on PATH are not loaded: $sans" ;;
  *) echec "libraries in the current directory or on PATH: expected two refusals and 0, got: $sans" ;;
esac
# Beside the program they are found, whatever the current directory.
avec=$(essai_chargement "$travail/avec" oui "$travail")
if [ "$avec" = "1 1 0 " ]; then
  ok "libraries beside the program are loaded from any current directory"
else
  echec "libraries beside the program: expected 1 1 0, got: $avec"
fi
# A vendor's installer puts its library in the system folder: found there
# too when the program's folder has none.
systeme=$WINEPREFIX/drive_c/windows/system32
if [ -d "$systeme" ] && [ ! -e "$systeme/SP5.dll" ] && [ ! -e "$systeme/SYSAMPCI.dll" ]; then
  cp "$sim_w/SP5.dll" "$sim_w/SYSAMPCI.dll" "$systeme/"
  dans_systeme=$(essai_chargement "$travail/systeme" non "$travail")
  rm -f "$systeme/SP5.dll" "$systeme/SYSAMPCI.dll"
  if [ "$dans_systeme" = "1 1 0 " ]; then
    ok "libraries in the system folder are loaded"
  else
    echec "libraries in the system folder: expected 1 1 0, got: $dans_systeme"
  fi
else
  echec "the system folder $systeme is missing or already holds a unit library"
fi
# A 64-bit library under the unit's name (the simulated one with its PE
# machine field made AMD64): Windows refuses it with error 193, and the
# driver says so instead of "introuvable".
dossier=$travail/architecture
assembler_programme "$dossier" "$sim_w/SP5.dll" "$sim_w/SYSAMPCI.dll"
for f in "$dossier/SP5.dll" "$dossier/SYSAMPCI.dll"; do
  decalage=$(od -An -tu4 -j60 -N4 "$f" | tr -d ' ')
  printf '\x64\x86' | dd of="$f" bs=1 seek=$((decalage + 4)) conv=notrunc status=none
done
architecture=$(cd "$travail" && printf '%s\n' 'iCanOuvrir["SysamSP5"]' 'iCanOuvrir["SysamPCI"]' 'Uninstall[]' |
  timeout -k 5 60 "$console" --pilote "$wine $dossier/acquisition.exe" 2>&1 |
  grep -v '^console: que faire : ' | tr '\n' ' ')
if [ "$architecture" = '"Erreur : SP5.dll n'"'"'est pas une bibliotheque 32 bits" "Erreur : SYSAMPCI.dll n'"'"'est pas une bibliotheque 32 bits" 0 ' ]; then
  ok "64-bit libraries under the units' names: $architecture"
else
  echec "64-bit libraries under the units' names: expected the texts for a library of the wrong kind, got: $architecture"
fi
# A unit library that is there but that Windows will not load
# (unite_chargement.cpp, copied under both units' names): it imports from
# absente.dll, which is not there (error 126: the driver names what is
# missing, read from the library's import table), or is there without the
# entry point (error 127: Wine loads it all the same, with the entry point
# stubbed, so the driver then finds none of its own and says "incomplet");
# or its DllMain refuses the load (error 1114). "introuvable" stays for a
# file that is not there (above).
chargement_refuse() {
  local dossier=$travail/refus_$1 bibliotheque=$2
  shift 2
  assembler_programme "$dossier" "$@"
  cp "$bibliotheque" "$dossier/SP5.dll"
  cp "$bibliotheque" "$dossier/SYSAMPCI.dll"
  (cd "$travail" && printf '%s\n' 'iCanOuvrir["SysamSP5"]' 'iCanOuvrir["SysamPCI"]' 'Uninstall[]' |
    timeout -k 5 60 "$console" --pilote "$wine $dossier/acquisition.exe" 2>"$dossier.erreurs" |
    tr '\n' '|')
}
# The remedy $2 said on standard error of the run $1, once per unit.
remede_dit() { [ "$(grep -cF "console: que faire : $2" "$travail/refus_$1.erreurs")" = 2 ]; }
q="'"
refus=$(chargement_refuse dependance "$tests_w/dependante/unite_dependante.dll")
if [ "$refus" = "\"Erreur : SP5.dll ne se charge pas, il lui manque la bibliotheque : absente.dll\"|\"Erreur : SYSAMPCI.dll ne se charge pas, il lui manque la bibliotheque : absente.dll\"|0|" ] &&
   remede_dit dependance "Le fichier est bien là, mais une bibliothèque dont il a besoin"; then
  ok "a unit library whose dependency is missing: its own text naming absente.dll, a remedy, for both units"
else
  echec "a unit library whose dependency is missing: got: $refus"
fi
refus=$(chargement_refuse importation "$tests_w/dependante/unite_dependante.dll" "$tests_w/absente_vide/absente.dll")
if [[ "$refus" == "\"Erreur : SP5.dll incomplet\"|"* ]] ||
   [[ "$refus" == "\"Erreur : SP5.dll ne se charge pas, il lui manque un point d${q}entree d${q}une bibliotheque : (Windows ne dit pas lequel)\"|"* ]]; then
  ok "a unit library whose dependency lacks the entry point: $(cut -d'|' -f1 <<<"$refus") (Wine stubs the entry point; Windows refuses with error 127)"
else
  echec "a unit library whose dependency lacks the entry point: got: $refus"
fi
refus=$(chargement_refuse initialisation "$tests_w/init_echouee/unite_init_echouee.dll")
if [ "$refus" = "\"Erreur : SP5.dll ne se charge pas, son initialisation a echoue\"|\"Erreur : SYSAMPCI.dll ne se charge pas, son initialisation a echoue\"|0|" ] &&
   remede_dit initialisation "Le fichier est bien là et Windows l'a chargé"; then
  ok "a unit library whose DllMain refuses the load: its own text and a remedy, for both units"
else
  echec "a unit library whose DllMain refuses the load: got: $refus"
fi
fin_partie "library loading"

# ---------------------------------------------------------------------------
partie "4. the icon window (verifier_fenetre.exe), the show command 0, link opening, listen mode"
verificateur=$tests_w/verifier_fenetre.exe

coproc CONSOLE { SP5_SIMULATION=rythme=immediat exec "$console" --pilote "$pilote" 2>&1; }
console_pid=$CONSOLE_PID
entree=${CONSOLE[1]}
sortie=${CONSOLE[0]}
echo 'iCanOuvrir["SysamSP5"]' >&"$entree"
reponse=""
read -r -t 60 -u "$sortie" reponse
if [ "$reponse" = 1 ]; then
  ok "the Windows driver answers iCanOuvrir[\"SysamSP5\"] with 1"
else
  echec "iCanOuvrir[\"SysamSP5\"] under Wine: expected 1, got '$reponse'"
fi
# The link name the console gave the driver, from the driver's command line.
nom_lien=$(nom_lien_de "$(pilote_de "$console_pid")")
if [ -n "$nom_lien" ]; then
  # The driver now waits for the next packet.
  if "$wine" "$verificateur" fenetre "$nom_lien" 2>&1; then
    ok "icon window checks (link $nom_lien)"
  else
    echec "icon window checks (link $nom_lien)"
  fi
else
  echec "the driver's link name could not be found"
fi
exec {entree}>&-
if ! timeout 30 tail --pid="$console_pid" -f /dev/null; then
  echec "the console did not end after its driver did"
  kill -KILL "$console_pid" 2>/dev/null
fi
wait "$console_pid" 2>/dev/null

if "$wine" "$verificateur" sans_fenetre "$(chemin_windows "$dossier_programme/acquisition.exe")" 2>&1; then
  ok "show command 0: status 1, no link"
else
  echec "show command 0"
fi
# A link that cannot be opened: status 1 and the alert. Started with a
# standard error (a console, a script), the alert is one line there and no
# box waits for a click; started without one, as from the desktop, it is a
# message box titled with the program's name, which verifier_fenetre.exe
# finds, reads and answers.
for arguments in "-linkmode connect -linkname 1@127.0.0.1 -linkprotocol TCPIP" "-linkmode bizarre" ""; do
  # shellcheck disable=SC2086
  alerte=$(cd "$travail" && timeout -k 5 20 "$wine" "$dossier_programme/acquisition.exe" $arguments 2>&1 >/dev/null)
  statut=$?
  if [ "$statut" = 1 ] && [[ "$alerte" == *"Erreur"* ]]; then
    ok "link arguments '$arguments': status 1, alert on standard error: $alerte"
  else
    echec "link arguments '$arguments': expected status 1 and an alert, got $statut and '$alerte'"
  fi
  if (cd "$travail" && timeout -k 5 60 "$wine" "$verificateur" alerte \
        "$(chemin_windows "$dossier_programme/acquisition.exe")" "$arguments") 2>&1; then
    ok "link arguments '$arguments', no standard error: the alert's message box, then status 1"
  else
    echec "link arguments '$arguments', no standard error: no message box with the alert, or not status 1"
  fi
done

# Listen mode over Winsock: a loopback-only listener, the installation sent
# to the host that connects, the title with the port, WM_CLOSE while it
# waits for a packet.
ecoute_verifiee=non
for essai in 1 2 3; do
  port=$((20000 + RANDOM % 30000))
  "$wine" "$dossier_programme/acquisition.exe" -linkmode listen -linkname "$port" -linkprotocol TCPIP \
    >"$travail/ecoute.sortie" 2>&1 &
  pilote_pid=$!
  # Ready when its listener shows in the kernel's table; it must be bound
  # to 127.0.0.1, never to every address.
  port_hex=$(printf '%04X' "$port")
  ecouteur=""
  for ((i = 0; i < 100; i++)); do
    kill -0 "$pilote_pid" 2>/dev/null || break
    ecouteur=$(awk -v p=":$port_hex" '$2 ~ p"$" && $4 == "0A" { print $2 }' /proc/net/tcp)
    [ -n "$ecouteur" ] && break
    sleep 0.1
  done
  if [ -z "$ecouteur" ]; then
    # The port may have been taken: try another one.
    kill -KILL "$pilote_pid" 2>/dev/null
    wait "$pilote_pid" 2>/dev/null
    continue
  fi
  ecoute_verifiee=oui
  if [ "$ecouteur" = "0100007F:$port_hex" ]; then
    ok "listen mode: the driver listens on 127.0.0.1:$port only"
  else
    echec "listen mode: the driver listens on $ecouteur (hex), not 127.0.0.1 only"
  fi
  # Connect once, and keep the connection: the driver accepts one host only.
  if ! exec {prise}<>"/dev/tcp/127.0.0.1/$port"; then
    echec "listen mode: cannot connect to 127.0.0.1:$port"
    kill -KILL "$pilote_pid" 2>/dev/null
    wait "$pilote_pid" 2>/dev/null
    break
  fi
  # The installation goes out at once; two seconds are plenty.
  timeout 2 cat <&"$prise" >"$travail/ecoute.recu"
  if grep -aq 'iCanOuvrir\[nom_String\]' "$travail/ecoute.recu" && grep -aq 'iCanEcrire\[a_Integer' "$travail/ecoute.recu"; then
    ok "listen mode: the installation reaches the host that connected"
  else
    echec "listen mode: no installation received ($(wc -c <"$travail/ecoute.recu") bytes)"
  fi
  if "$wine" "$verificateur" fenetre "$port" 2>&1; then
    ok "listen mode: icon window titled with the port, closed by WM_CLOSE with status 0"
  else
    echec "listen mode: icon window checks"
  fi
  exec {prise}>&-
  if timeout 20 tail --pid="$pilote_pid" -f /dev/null; then
    wait "$pilote_pid"
    statut=$?
    [ "$statut" = 0 ] && ok "listen mode: wine reports status 0" ||
      echec "listen mode: wine reports status $statut"
  else
    echec "listen mode: the driver did not end"
    kill -KILL "$pilote_pid" 2>/dev/null
  fi
  break
done
[ "$ecoute_verifiee" = oui ] || echec "listen mode: no host could connect to the driver"
fin_partie "icon window"

# ---------------------------------------------------------------------------
partie "5. the zip for labs, unpacked and used as a lab would"

# The zip unpacked into the fresh folder $1, with the simulated library
# named as $2 taken from the zip for practising (made beside it) and put
# beside the program, where the vendor's library goes, as its text says.
zip_simulation=${zip_paquet/acquisition-windows-/acquisition-simulation-}
deballer() {
  local dossier=$1 bibliotheque=$2
  rm -rf "$dossier"
  mkdir -p "$dossier"
  unzip -q "$zip_paquet" -d "$dossier" &&
    unzip -q "$zip_simulation" "$(basename "$bibliotheque")" -d "$dossier"
}

if [ -z "$zip_paquet" ] || [ ! -f "$zip_paquet" ]; then
  echec "no zip for labs given (scripts/windows.sh test makes one)"
else
  if "$ici/verifier_paquet.sh" "$zip_paquet" "$(dirname "$bin_w")"; then
    ok "the zip $(basename "$zip_paquet") holds what a lab must get"
  else
    echec "the zip $(basename "$zip_paquet") is not what a lab must get"
  fi
  if "$ici/verifier_simulation.sh" "$zip_simulation" "$(dirname "$bin_w")"; then
    ok "the zip $(basename "$zip_simulation") holds what practising needs"
  else
    echec "the zip $(basename "$zip_simulation") is not what practising needs"
  fi
  # One session per unit, each in a folder of its own that holds only the
  # library of that unit.
  for essai in "03_sp5 SP5.dll" "04_pci SYSAMPCI.dll"; do
    read -r session bibliotheque <<<"$essai"
    labo=$travail/labo_$session
    if ! deballer "$labo" "$sim_w/$bibliotheque"; then
      echec "the zip could not be unpacked into $labo"
      continue
    fi
    sortie=$travail/$session.labo
    executer_session "$ici/sessions/$session.m" "$wine $labo/acquisition.exe" "$sortie" "$sortie.journal"
    echo "$session, from the unpacked zip with $bibliotheque beside the program ($(ls "$labo" | tr '\n' ' ')):"
    cut -c1-110 "$sortie" | sed 's/^/    /'
    if sortie_attendue "$session from the unpacked zip" "$sortie" "$ici/sessions/$session.attendu" 40; then
      journal_natif "$session from the unpacked zip" "$travail/$session.natif.journal" "$sortie.journal"
    fi
  done
  # A lab's machine has no SP5_SIMULATION: the simulated library put in the
  # vendor's place says once that it is simulated, on standard error and to
  # the debugger (Wine's debugstr channel shows OutputDebugStringA), and the
  # other unit's library is not there.
  labo=$travail/labo_sans_variable
  if deballer "$labo" "$sim_w/SP5.dll"; then
    reponses=$(cd "$travail" && printf '%s\n' 'iCanOuvrir["SysamSP5"]' 'iCanOuvrir["SysamPCI"]' 'Uninstall[]' |
      env -u SP5_SIMULATION -u SYSAMPCI_SIMULATION WINEDEBUG=-all,+debugstr \
      timeout -k 5 60 "$console" --pilote "$wine $labo/acquisition.exe" \
      2>"$travail/labo_sans_variable.erreurs" | tr '\n' ' ')
    annonce="SP5.dll : unite simulee, aucune mesure reelle (SP5_SIMULATION non definie)"
    nb_annonces=$(erreurs_de "$travail/labo_sans_variable.erreurs" | grep -cxF "$annonce")
    nb_debogueur=$(grep -cF "OutputDebugStringA \"$annonce\\n\"" "$travail/labo_sans_variable.erreurs")
    if [ "$reponses" = '1 "Erreur : SYSAMPCI.dll introuvable" 0 ' ] && [ "$nb_annonces" = 1 ] &&
       [ "$nb_debogueur" = 1 ]; then
      ok "without SP5_SIMULATION the simulated SP5.dll says once, on standard error and to the debugger: $annonce"
    else
      echec "without SP5_SIMULATION: replies '$reponses', the notice $nb_annonces time(s) on standard error, $nb_debogueur time(s) to the debugger"
      sed 's/^/    stderr: /' "$travail/labo_sans_variable.erreurs" | head -10
    fi
  else
    echec "the zip could not be unpacked into $labo"
  fi
fi
fin_partie "zip for labs"

# ---------------------------------------------------------------------------
partie "6. recording and replay: the recorders in front of the simulated units, then the replay alone"

cas_gardes=$(cd "$ici/../cas" && pwd)

# Records session $3 under Wine with the recorder $1.dll in front of the
# simulated $1.dll (configuration $2), then replays the trace with the
# simulated library alone, under Wine and natively. Files: $travail/$4.*
enregistrer_rejouer() {
  local unite=$1 config=$2 session=$3 nom=$4
  local dossier=$travail/enregistrement_$nom trace=$travail/$nom.trace
  assembler_programme "$dossier" "$enr_w/$unite.dll"
  cp "$sim_w/$unite.dll" "$dossier/${unite}_constructeur.dll"
  (cd "$travail" && timeout -k 5 120 env "${unite}_SIMULATION=$config;journal=$travail/$nom.enregistre.journal" \
    "${unite}_ENREGISTREMENT=trace=$trace" "$console" --pilote "$wine $dossier/acquisition.exe" "$session") \
    >"$travail/$nom.enregistre" 2>"$travail/$nom.enregistre.erreurs"
  local premiere
  premiere=$(head -n 1 "$trace" 2>/dev/null)
  if [ "$premiere" = "enregistreur $unite 1" ] && ! grep -q '^erreur' "$trace" &&
     [ -s "$travail/$nom.enregistre" ]; then
    ok "$nom: recorded through the Windows recorder ($(wc -l <"$trace") lines of trace)"
  else
    echec "$nom: no trace recorded (first line '$premiere')"
    erreurs_de "$travail/$nom.enregistre.erreurs" | sed 's/^/    stderr: /' | head -10
    return
  fi
  local cote pil
  for cote in wine natif; do
    pil=$pilote
    [ "$cote" = natif ] && pil=$bin_n/acquisition
    (cd "$travail" && timeout -k 5 120 env \
      "${unite}_SIMULATION=rythme=immediat;journal=$travail/$nom.$cote.journal;rejouer=$trace" \
      "$console" --pilote "$pil" "$session") >"$travail/$nom.$cote" 2>"$travail/$nom.$cote.erreurs"
    if cmp -s "$travail/$nom.enregistre" "$travail/$nom.$cote" &&
       cmp -s "$travail/$nom.enregistre.journal" "$travail/$nom.$cote.journal" &&
       ! erreurs_de "$travail/$nom.$cote.erreurs" | grep -q .; then
      ok "$nom: replayed ($cote) with the same replies and the same journal ($(wc -l <"$travail/$nom.$cote.journal") lines)"
    else
      echec "$nom: the replay ($cote) differs from the recorded session"
      diff -u "$travail/$nom.enregistre" "$travail/$nom.$cote" | head -20 | sed 's/^/    /'
      diff -u "$travail/$nom.enregistre.journal" "$travail/$nom.$cote.journal" | head -20 | sed 's/^/    /'
      erreurs_de "$travail/$nom.$cote.erreurs" | sed 's/^/    stderr: /' | head -10
    fi
  done
}

enregistrer_rejouer SP5 "rythme=immediat;e1=s1" "$cas_gardes/sp5_fond_sorties/session.m" sp5
enregistrer_rejouer SYSAMPCI "rythme=immediat;e0=s1;e1=sinus(1000,2)" "$cas_gardes/pci_sorties/session.m" pci

# The channel register's value edited in the SP5 trace: one divergence,
# naming that line, and the session still ends.
if [ -f "$travail/sp5.trace" ]; then
  numero=$(grep -n ' p EcrireRegistre 0 3$' "$travail/sp5.trace" | head -n 1 | cut -d: -f1)
  sed "${numero:-0}s/ EcrireRegistre 0 3\$/ EcrireRegistre 0 1/" "$travail/sp5.trace" >"$travail/sp5_modifiee.trace"
  (cd "$travail" && timeout -k 5 120 env "SP5_SIMULATION=rythme=immediat;rejouer=$travail/sp5_modifiee.trace" \
    "$console" --pilote "$pilote" "$cas_gardes/sp5_fond_sorties/session.m") >"$travail/sp5_modifiee" \
    2>"$travail/sp5_modifiee.erreurs"
  statut=$?
  nb=$(erreurs_de "$travail/sp5_modifiee.erreurs" | grep -c "divergence du rejeu, ligne $numero de la trace .*: trace 'EcrireRegistre 0 1', appel 'EcrireRegistre 0 3'")
  total=$(erreurs_de "$travail/sp5_modifiee.erreurs" | grep -c "divergence")
  if [ -n "$numero" ] && [ "$statut" = 0 ] && [ "$nb" = 1 ] && [ "$total" = 1 ]; then
    ok "an edited SP5 trace gives one divergence line naming line $numero, and the session ends (status 0)"
  else
    echec "an edited SP5 trace: status $statut, $nb divergence line(s) naming line '$numero', $total in all"
    erreurs_de "$travail/sp5_modifiee.erreurs" | sed 's/^/    stderr: /' | head -10
  fi
fi

# Without the vendor's library beside the program the recorder still loads
# (it loads the vendor's library at the first call, never in DllMain) and
# stands for a unit that is not there, saying why on standard error and in
# the trace.
for paire in "SP5 SysamSP5 centrale sysamSP5" "SYSAMPCI SysamPCI carte sysamPCI"; do
  read -r unite nom_can quoi_absent nom_absent <<<"$paire"
  dossier=$travail/sans_constructeur_$unite
  assembler_programme "$dossier" "$enr_w/$unite.dll"
  reponse=$(cd "$travail" && echo "iCanOuvrir[\"$nom_can\"]" |
    timeout -k 5 60 env "${unite}_ENREGISTREMENT=trace=$travail/sans_$unite.trace" \
      "$console" --pilote "$wine $dossier/acquisition.exe" 2>"$travail/sans_$unite.erreurs")
  if [ "$reponse" = "\"Erreur : $quoi_absent $nom_absent absente\"" ] &&
     erreurs_de "$travail/sans_$unite.erreurs" | grep -q "${unite}_constructeur.dll introuvable a cote du programme" &&
     grep -q "^erreur ${unite}_constructeur.dll introuvable" "$travail/sans_$unite.trace"; then
    ok "without ${unite}_constructeur.dll the recorder stands for an absent unit: $reponse, said on standard error and in the trace"
  else
    echec "without ${unite}_constructeur.dll: reply '$reponse'"
    erreurs_de "$travail/sans_$unite.erreurs" | sed 's/^/    stderr: /' | head -10
  fi
done

# A program folder whose name is outside the ANSI code page (Greek and
# Japanese): the driver loads the recorder from it, the recorder loads the
# vendor's library beside it and writes its trace there by default.
dossier=$travail/enregistrement_Ωμέγα_記録
assembler_programme "$dossier" "$enr_w/SP5.dll"
cp "$sim_w/SP5.dll" "$dossier/SP5_constructeur.dll"
reponses=$(cd "$travail" && printf '%s\n' 'iCanOuvrir["SysamSP5"]' 'iCanConfigEntrees[{0}, {10.}, {}]' \
  'iCanConfigEchantillon[1000., 10]' 'iCanAcquerir[]' 'Uninstall[]' |
  env -u SP5_ENREGISTREMENT SP5_SIMULATION=rythme=immediat \
    timeout -k 5 60 "$console" --pilote "$wine $dossier/acquisition.exe" 2>"$travail/unicode.erreurs" | tr '\n' ' ')
if [ "$reponses" = "1 1 1 1 0 " ] && [ "$(head -n 1 "$dossier/SP5_enregistrement.txt" 2>/dev/null)" = "enregistreur SP5 1" ] &&
   grep -q ' p Present -> 1$' "$dossier/SP5_enregistrement.txt"; then
  ok "a folder named outside the ANSI code page: replies $reponses, the trace beside the program ($(wc -l <"$dossier/SP5_enregistrement.txt") lines)"
else
  echec "a folder named outside the ANSI code page: replies '$reponses', trace: $(head -c 300 "$dossier/SP5_enregistrement.txt" 2>&1)"
  erreurs_de "$travail/unicode.erreurs" | sed 's/^/    stderr: /' | head -10
fi

# The kept cases, recorded natively, replayed by the Windows program and
# the Windows simulated libraries.
for cas in "$cas_gardes"/*/; do
  cas=${cas%/}
  if (cd "$travail" && ACQUISITION_PILOTE="$pilote" "$cas_gardes/rejouer_cas.sh" verifier "$bin_n" "$cas") \
    >"$travail/cas_$(basename "$cas")" 2>&1; then
    ok "kept case $(basename "$cas"): the Windows replay gives the expected replies"
  else
    echec "kept case $(basename "$cas") under Wine"
    sed 's/^/    /' "$travail/cas_$(basename "$cas")" | head -20
  fi
done
fin_partie "recording and replay"

# ---------------------------------------------------------------------------
partie "7. the program built for a link library of the named calls only"
# Both units' end-to-end tests (blocking and background acquisitions,
# outputs, direct reading and writing, the end of a session) against it.
# Left out as well: the terminate message during a call stuck in a unit's
# library, which only our library's seam lets the watchdog read.
if [ -n "$programme_lien_hote" ]; then
  dossier_lien_hote=$travail/lien_hote
  mkdir -p "$dossier_lien_hote"
  cp "$programme_lien_hote" "$sim_w/SP5.dll" "$sim_w/SYSAMPCI.dll" "$dossier_lien_hote/"
  programmes_lien_hote=()
  for nom in test_bout_en_bout test_sp5_console test_pci_console; do
    if [ -x "$bin_n/$nom" ]; then
      programmes_lien_hote+=("$bin_n/$nom")
    else
      echec "no $nom in $bin_n"
    fi
  done
  bout_en_bout_sous_wine "$wine $dossier_lien_hote/acquisition.exe" lien_hote \
    "$filtre_gtest:FinParSignal.LeMessageDeFinPendantUneAttenteDeLaBibliotheque" \
    "${programmes_lien_hote[@]}"
else
  echec "no program built for the named calls was given"
fi
# The variants of the header, each with its matching library: the SP5 and
# PCI sessions against each, side by side.
if [ -n "$variantes_lien_hote" ]; then
  nb_variantes=0
  for programme_variante in "$variantes_lien_hote"/*/construction/bin/acquisition.exe; do
    variante=$(basename "$(dirname "$(dirname "$(dirname "$programme_variante")")")")
    [ "$variante" != sonde ] || continue
    nb_variantes=$((nb_variantes + 1))
    assembler_programme "$travail/variante_$variante" "$sim_w/SP5.dll" "$sim_w/SYSAMPCI.dll"
    cp "$programme_variante" "$travail/variante_$variante/acquisition.exe"
    for session in 03_sp5 04_pci; do
      executer_session "$ici/sessions/$session.m" "$wine $travail/variante_$variante/acquisition.exe" \
        "$travail/variante_$variante/$session" "$travail/variante_$variante/$session.journal" &
    done
    [ $((nb_variantes % (jobs > 1 ? jobs / 2 : 1))) -ne 0 ] || wait
  done
  wait
  [ "$nb_variantes" -gt 0 ] || echec "no program built for a variant in $variantes_lien_hote"
  for dossier_variante in "$travail"/variante_*; do
    for session in 03_sp5 04_pci; do
      sortie_attendue "variant ${dossier_variante##*/variante_}, $session" "$dossier_variante/$session" \
        "$ici/sessions/$session.attendu" 20 || true
    done
  done
  # A stdcall library with plain names behind the header without a
  # convention: seen at the first call, a text and status 1, no crash.
  sonde=$variantes_lien_hote/sonde
  if [ -f "$sonde/construction/bin/acquisition.exe" ]; then
    assembler_programme "$travail/sonde" "$sonde/dossier/mathlink.dll"
    cp "$sonde/construction/bin/acquisition.exe" "$travail/sonde/"
    statut=0
    (cd "$travail/sonde" && timeout -k 5 60 $wine acquisition.exe -linkmode connect -linkname 1 \
      >/dev/null 2>erreurs) || statut=$?
    attendu_sonde="Erreur : la bibliotheque de liens ne suit pas la convention d'appel de son en-tete mathlink.h (MLInitialize a retire 4 octets de la pile au lieu de 0)"
    if [ "$statut" = 1 ] && erreurs_de "$travail/sonde/erreurs" | grep -qxF "$attendu_sonde"; then
      ok "a stdcall library behind a header without a convention: status 1 and its text"
    else
      echec "a stdcall library behind a header without a convention: status $statut"
      erreurs_de "$travail/sonde/erreurs" | sed 's/^/    stderr: /' | head -5
    fi
  else
    echec "no program built against the stdcall library with plain names in $sonde"
  fi
else
  echec "no folder of the header's variants was given"
fi
# The program and the simulated units of the build configured with a
# toolchain file that names only the compilers: the project's CMake files set
# the reals' flags and the static runtime themselves.
if [ -n "$chaine_minimale" ]; then
  assembler_programme "$travail/minimale" "$chaine_minimale/simulation/SP5.dll" "$chaine_minimale/simulation/SYSAMPCI.dll"
  cp "$chaine_minimale/bin/acquisition.exe" "$travail/minimale/"
  for session in "$ici"/sessions/*.m; do
    nom=$(basename "$session" .m)
    executer_session "$session" "$wine $travail/minimale/acquisition.exe" "$travail/minimale/$nom" \
      "$travail/minimale/$nom.journal"
    if [ "$(cat "$travail/minimale/$nom.statut")" = "$(cat "$travail/$nom.wine.statut")" ] &&
      cmp -s "$travail/minimale/$nom" "$travail/$nom.wine"; then
      ok "$nom, toolchain naming only the compilers: the cross build's output, byte for byte"
    else
      echec "$nom, toolchain naming only the compilers: the output differs from the cross build's"
      diff -u "$travail/$nom.wine" "$travail/minimale/$nom" | head -20 | sed 's/^/    /'
    fi
  done
else
  echec "no build made with a toolchain file naming only the compilers was given"
fi
fin_partie "program for the named calls"

# ---------------------------------------------------------------------------
partie "8. console.exe from the unpacked zip: sessions, Verifier, Ctrl-C, the console closed, a recording"

# The console's own lines on standard error, without Windows' line ends.
lignes_console() { erreurs_de "$1" | grep '^console: '; }
# File $1 with every occurrence of the further arguments left out.
sans_dossier() {
  local texte p
  texte=$(cat "$1")
  shift
  for p in "$@"; do texte=${texte//"$p"/}; done
  printf '%s\n' "$texte"
}

if [ -z "$zip_paquet" ] || [ ! -f "$zip_paquet" ]; then
  echec "no zip for labs given (scripts/windows.sh test makes one)"
else
  # A session per unit, in a fresh folder whose name has a blank and a
  # letter outside ASCII, with only that unit's simulated library beside
  # the program; console.exe reads the session from a file named outside
  # ASCII, given as a Windows path. The same session through the native
  # console must print the same lines and write the same files.
  for essai in "sp5 SP5.dll" "pci SYSAMPCI.dll"; do
    read -r nom bibliotheque <<<"$essai"
    session=$ici/console/$nom.m
    labo="$travail/labo console é $nom"
    if ! deballer "$labo" "$sim_w/$bibliotheque"; then
      echec "the zip could not be unpacked into $labo"
      continue
    fi
    mapfile -t env_session < <(env_de "$session")
    natif_d=$travail/console_natif_$nom
    mkdir -p "$natif_d"
    (cd "$natif_d" && timeout -k 5 120 env "${env_session[@]}" "$console" "$session") \
      >"$natif_d.sortie" 2>"$natif_d.erreurs"
    cp "$session" "$labo/séance.m"
    (cd "$labo" && timeout -k 5 120 env "${env_session[@]}" "$wine" "$labo/console.exe" \
      "$(chemin_windows "$labo/séance.m")") >"$labo.sortie" 2>"$labo.erreurs"
    statut=$?
    # A file's name may come back whole: each run's own folder is left out.
    dossier_w=$(chemin_windows "$labo")
    sans_dossier "$natif_d.sortie" "$natif_d/" >"$natif_d.comparee"
    sans_dossier "$labo.sortie" "${dossier_w//\\/\\\\}\\\\" "$dossier_w\\" >"$labo.comparee"
    if [ "$statut" = 0 ] && [ -s "$natif_d.sortie" ] && cmp -s "$natif_d.comparee" "$labo.comparee"; then
      ok "$nom: console.exe from the zip prints the native console's $(wc -l <"$labo.sortie") lines (status 0)"
    else
      echec "$nom: console.exe from the zip (status $statut) differs from the native console"
      diff -u "$natif_d.comparee" "$labo.comparee" | cut -c1-160 | head -30 | sed 's/^/    /'
      erreurs_de "$labo.erreurs" | sed 's/^/    stderr: /' | head -10
    fi
    if [ "$(lignes_console "$natif_d.erreurs")" = "$(lignes_console "$labo.erreurs")" ]; then
      ok "$nom: the same feedback lines on standard error ($(lignes_console "$labo.erreurs" | wc -l))"
    else
      echec "$nom: the feedback lines differ"
      diff <(lignes_console "$natif_d.erreurs") <(lignes_console "$labo.erreurs") | head -10 | sed 's/^/    /'
    fi
    fichiers=()
    for f in "$natif_d"/*.csv "$natif_d"/*.svg; do
      [ -f "$f" ] && fichiers+=("$(basename "$f")")
    done
    differents=()
    for f in "${fichiers[@]}"; do
      cmp -s "$natif_d/$f" "$labo/$f" || differents+=("$f")
    done
    if [ ${#fichiers[@]} -gt 0 ] && [ ${#differents[@]} -eq 0 ]; then
      ok "$nom: Exporter and Tracer wrote the native console's files: ${fichiers[*]}"
    else
      echec "$nom: files written (${fichiers[*]}), different under Wine: ${differents[*]}"
    fi
  done

  labo_sp5="$travail/labo console é sp5"
  labo_pci="$travail/labo console é pci"
  # An absolute Windows path, backslashes and a folder named outside ASCII.
  if [ -d "$labo_sp5" ]; then
    mkdir -p "$labo_sp5/données"
    cible=$(chemin_windows "$labo_sp5/données/mesure.csv")
    cible_m=${cible//\\/\\\\}
    reponse=$(cd "$travail" && printf '%s\n' 'iCanOuvrir["SysamSP5"]' 'iCanConfigEntrees[{0}, {10.}, {}]' \
      'iCanConfigEchantillon[1000., 20]' 'iCanAcquerir[]' "Exporter[\"$cible_m\"]" |
      SP5_SIMULATION=rythme=immediat timeout -k 5 60 "$wine" "$labo_sp5/console.exe" 2>/dev/null | tail -n 1)
    if [ "$reponse" = "\"$cible_m\"" ] && [ "$(head -n 1 "$labo_sp5/données/mesure.csv" 2>/dev/null)" = \
      "temps (s),entree 0 calibre 10 V (V)" ]; then
      ok "Exporter to $cible: the file is there, the reply its name"
    else
      echec "Exporter to $cible: reply '$reponse'"
    fi
  fi

  # Verifier, each unit from its own folder, working, silent and absent;
  # then a folder with no library at all. console.exe's report must be the
  # native console's, word for word.
  labo_vide="$travail/labo console é sans bibliotheque"
  rm -rf "$labo_vide"
  mkdir -p "$labo_vide"
  unzip -q "$zip_paquet" -d "$labo_vide"
  natif_vide=$travail/natif_sans_bibliotheque
  mkdir -p "$natif_vide"
  cp "$bin_n/acquisition" "$natif_vide/"
  for cas in "SP5 SysamSP5 rythme=immediat;e2=s1;e5=s2|Verdict : SysamSP5 en etat de marche" \
    "SP5 SysamSP5 rythme=immediat;muette_apres=100|Verdict : ECHEC, centrale muette" \
    "SP5 SysamSP5 present=0|Verdict : ECHEC, centrale absente" \
    "SYSAMPCI SysamPCI rythme=immediat;e3=s1|Verdict : SysamPCI en etat de marche" \
    "SYSAMPCI SysamPCI rythme=immediat;muette_apres=100|Verdict : ECHEC, centrale muette" \
    "SYSAMPCI SysamPCI present=0|Verdict : ECHEC, centrale absente" \
    "- SysamSP5 -|Verdict : ECHEC, bibliotheque de la centrale absente" \
    "- SysamPCI -|Verdict : ECHEC, bibliotheque de la centrale absente"; do
    verdict=${cas#*|}
    read -r unite nom_unite config <<<"${cas%%|*}"
    variable=()
    argnatif=()
    if [ "$unite" = - ]; then
      dossier=$labo_vide
      argnatif=(--pilote "$natif_vide/acquisition")
    else
      variable=("${unite}_SIMULATION=$config")
      dossier=$labo_sp5
      [ "$unite" = SYSAMPCI ] && dossier=$labo_pci
    fi
    rapport_natif=$(cd "$travail" && echo "Verifier[\"$nom_unite\"]" |
      timeout -k 5 60 env "${variable[@]}" "$console" "${argnatif[@]}" 2>/dev/null)
    rapport_wine=$(cd "$travail" && echo "Verifier[\"$nom_unite\"]" |
      timeout -k 5 60 env "${variable[@]}" "$wine" "$dossier/console.exe" 2>/dev/null)
    if [ "$rapport_wine" = "$rapport_natif" ] && grep -q "^$verdict" <<<"$rapport_wine"; then
      ok "Verifier[\"$nom_unite\"] (${config:-no library}) from the zip: $(grep '^Verdict' <<<"$rapport_wine" | cut -c1-90)"
    else
      echec "Verifier[\"$nom_unite\"] (${config:-no library}): expected '$verdict', the same as natively"
      diff <(echo "$rapport_natif") <(echo "$rapport_wine") | cut -c1-160 | head -20 | sed 's/^/    /'
    fi
  done

  # Ctrl-C at console.exe's own console (a pseudo-terminal under Wine).
  if command -v python3 >/dev/null; then
    if (cd "$travail" && timeout -k 5 150 python3 "$ici/console/ctrl_c.py" "$labo_sp5/console.exe" \
      "ctrl_c_$$_$RANDOM"); then
      ok "Ctrl-C at console.exe's console means what it means natively"
    else
      echec "Ctrl-C at console.exe's console"
    fi
  else
    echec "python3 is missing (scripts/dependances.sh windows installs it)"
  fi

  # The console ended without a word (killed): what it started goes with
  # it. The driver here is a command prompt running ping, which knows
  # nothing of the link: only the job the console puts it in can end it.
  marque=fermeture_$$_$RANDOM
  marques() {
    local p
    for p in /proc/[0-9]*; do
      grep -qaF "$marque" "$p/environ" 2>/dev/null && echo "${p#/proc/}"
    done
  }
  (cd "$travail" && exec env MARQUE_ESSAI="$marque" "$wine" "$labo_sp5/console.exe" --delai 60 \
    --pilote 'C:\windows\system32\cmd.exe /c ping -n 60 127.0.0.1 & rem' </dev/null >/dev/null 2>&1) &
  console_pid=$!
  ping_vu=non
  for ((i = 0; i < 100; i++)); do
    for p in $(marques); do
      tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -qi 'ping' && ping_vu=oui
    done
    [ "$ping_vu" = oui ] && break
    sleep 0.2
  done
  kill -KILL "$console_pid" 2>/dev/null
  wait "$console_pid" 2>/dev/null
  restes=""
  for ((i = 0; i < 50; i++)); do
    restes=$(marques | tr '\n' ' ')
    [ -z "$restes" ] && break
    sleep 0.2
  done
  if [ "$ping_vu" = oui ] && [ -z "$restes" ]; then
    ok "console.exe killed: the program it started is ended with it (its job)"
  else
    echec "console.exe killed: program seen $ping_vu, processes left: $restes"
    for p in $restes; do kill -KILL "$p" 2>/dev/null; done
  fi

  # Paths as Windows reads them, from console.exe: with the prefixes \\?\,
  # \\.\ and \??\ the file is written where the path says and the reply is
  # the path as typed (before, it was the current drive put in front); a
  # reserved device name, in any part (the first after the drive too) and
  # with any extension or case, a device path
  # and a path longer than Windows takes are refused with their own text.
  dossier_chemins=$travail/chemins
  mkdir -p "$dossier_chemins"
  d_w=$(chemin_windows "$dossier_chemins")
  d_m=${d_w//\\/\\\\}
  long_m="$d_m\\\\$(printf 'b%.0s' $(seq 200))\\\\$(printf 'c%.0s' $(seq 100)).csv"
  # An absolute path of $1 characters, a file of e's in that folder: the
  # bound itself (259) is written, one more is refused.
  e_borne() { printf 'e%.0s' $(seq $(($1 - ${#d_w} - 5))); }
  borne_m() { printf '%s\\\\%s.csv' "$d_m" "$(e_borne "$1")"; }
  cas_chemins=(
    "\\\\\\\\?\\\\$d_m\\\\b.csv|=|b.csv"
    "\\\\\\\\.\\\\$d_m\\\\c.csv|=|c.csv"
    "\\\\??\\\\$d_m\\\\d.csv|=|d.csv"
    "\\\\\\\\?\\\\$d_m\\\\CON|nom reserve par Windows : CON|"
    "\\\\\\\\?\\\\C:\\\\Nul.csv|nom reserve par Windows : Nul.csv|"
    "CON|nom reserve par Windows : CON|"
    "nul.csv|nom reserve par Windows : nul.csv|"
    "PRN|nom reserve par Windows : PRN|"
    "LPT1.txt|nom reserve par Windows : LPT1.txt|"
    "AUX|nom reserve par Windows : AUX|"
    "Aux .csv|nom reserve par Windows : Aux .csv|"
    "com1\\\\f.csv|nom reserve par Windows : com1|"
    "\\\\\\\\.\\\\pipe\\\\x|chemin d'un peripherique ou d'un volume de Windows, pas d'un fichier|"
    "$long_m|chemin de 3[0-9][0-9] caracteres, plus que les 259 que Windows prend ici \\(chemins longs non actives dans le systeme\\)|"
    "$(borne_m 259)|=|$(e_borne 259).csv"
    "$(borne_m 260)|chemin de 260 caracteres, plus que les 259 que Windows prend ici \\(chemins longs non actives dans le systeme\\)|"
  )
  for c in "${cas_chemins[@]}"; do
    IFS='|' read -r nom_m attendu fichier <<<"$c"
    reponse=$(cd "$dossier_chemins" && printf 'x = {{1., 2.}, {3., 4.}}\nExporter["%s", x]\n' "$nom_m" |
      timeout -k 5 60 "$wine" "$labo_sp5/console.exe" 2>/dev/null | tr -d '\r' | tail -n 1)
    court=${nom_m:0:60}
    if [ "$attendu" = "=" ]; then
      if [ "$reponse" = "\"$nom_m\"" ] && [ "$(sed -n 2p "$dossier_chemins/$fichier" 2>/dev/null)" = "1,3" ]; then
        ok "Exporter[\"$court\"] writes $fichier where the path says and gives the path back as typed"
      else
        echec "Exporter[\"$court\"]: reply $reponse, $fichier: $(head -c 40 "$dossier_chemins/$fichier" 2>/dev/null)"
      fi
    elif grep -qE "^\"Erreur : impossible d'ecrire .* : $attendu\"\$" <<<"$reponse" &&
         [ ! -e "$dossier_chemins/CON" ]; then
      ok "Exporter[\"$court\"]: ${attendu:0:70}"
    else
      echec "Exporter[\"$court\"]: expected '$attendu', got: ${reponse:0:200}"
    fi
  done

  # console.exe started inside a job by a launcher (verifier_fenetre.exe
  # tache), as some launchers do; Windows 7 allows no job inside it, and
  # putting the driver in the console's job then fails. Wine nests jobs, so
  # the refusal is asked for (HOTE_TACHE_REFUSEE). The console says so once
  # on standard error, the session goes on through a reopening, and nothing
  # is left once the console has ended.
  marque=tache_$$_$RANDOM
  tache_sortie=$(cd "$travail" && printf '%s\n' 'iCanOuvrir["SysamSP5"]' 'iCanOuvrir["SysamSP5"]' \
    'iCanFermer[]' | env MARQUE_ESSAI="$marque" HOTE_TACHE_REFUSEE=1 SP5_SIMULATION=rythme=immediat \
    timeout -k 5 60 "$wine" "$tests_w/verifier_fenetre.exe" tache \
    "$(chemin_windows "$labo_sp5/console.exe")" 2>"$travail/tache.erreurs" | tr -d '\r' | tr '\n' ' ')
  avis=$(erreurs_de "$travail/tache.erreurs" | grep -c "^console: Attention : le pilote n'a pas pu etre mis dans la tache de la console (erreur Windows [0-9]*) : il sera arrete a la fin de la console, mais pas si elle est tuee$")
  restes=""
  for ((i = 0; i < 50; i++)); do
    restes=$(marques | tr '\n' ' ')
    [ -z "$restes" ] && break
    sleep 0.2
  done
  if [ "$tache_sortie" = "1 1 1 " ] && [ "$avis" = 1 ] && [ -z "$restes" ]; then
    ok "console.exe inside a job: the driver outside it, said once, the session answers, nothing left"
  else
    echec "console.exe inside a job: replies '$tache_sortie', $avis notice(s), processes left: $restes"
    erreurs_de "$travail/tache.erreurs" | sed 's/^/    stderr: /' | head -5
    for p in $restes; do kill -KILL "$p" 2>/dev/null; done
  fi

  # console.exe in a console window it shares (verifier_fenetre.exe
  # fenetre_console, on a pseudo-terminal: Wine then gives both one
  # window), which was in code page 850 with standard error's
  # virtual-terminal processing off: however the console ends short of
  # being killed, the window is given back in 850; and a progress line
  # leaves no escape sequence in the window, whose rows are read from
  # Windows. Wine's console takes the virtual-terminal mode and still
  # writes sequences as text, as a console that reads none: the console
  # must see it and rub its line out with blanks, putting the mode back.
  fenetre=$travail/fenetre_console
  deballer "$fenetre" "$sim_w/SP5.dll" || echec "the zip could not be unpacked into $fenetre"
  printf '%s\n' 'iCanOuvrir["SysamSP5"]' > "$fenetre/ouvrir.m"
  printf '%s\n' 'iCanOuvrir["SysamSP5"]' 'iCanConfigEntrees[{0}, {10.}, {}]' \
    'iCanConfigTrigger[1, 0, 0., 1, 0, 0, 0]' 'iCanConfigEchantillon[100., 100]' 'iCanAcquerir[]' \
    > "$fenetre/sans_fin.m"
  # Typed, then Ctrl-Z and Enter, which ends the console at its prompt.
  printf '%s\n' 'iCanOuvrir["SysamSP5"]' 'iCanConfigEntrees[{0}, {10.}, {}]' \
    'iCanConfigTrigger[0, -1, 0., 1, 0, 0, 0]' 'iCanConfigEchantillon[10000., 200]' 'iCanAcquerir[]' \
    $'\032' > "$fenetre/tapee.m"
  console_w=$(chemin_windows "$fenetre/console.exe")
  valeur() { sed -n "s/^$1 //p" "$rapport" | head -1; }
  # LIGNE ($4) run in the window of verifier_fenetre.exe fenetre_console
  # with SAISIE ($2) and CTRL_C ($3); its report $fenetre/$1.txt in rapport,
  # and in lu the four values every run is judged on.
  dans_fenetre() {
    rapport=$fenetre/$1.txt
    rm -f "$rapport"
    (cd "$fenetre" && SP5_SIMULATION="rythme=reel;externe=jamais" timeout -k 5 120 \
      script -qec "$(printf '%q ' "$wine" "$tests_w/verifier_fenetre.exe" fenetre_console \
        "$(chemin_windows "$rapport")" "$2" "$3" "$4")" /dev/null \
      </dev/null >"$fenetre/$1.pty" 2>&1)
    lu=""
    for cle in page_avant page_utf8_vue page_apres echappements_max; do lu+="$cle $(valeur $cle) "; done
  }
  # name | standard input | Ctrl-C times | console.exe's arguments | status
  # ("-": not checked: under Wine the system's Ctrl-C ending says 0)
  while IFS='|' read -r cas saisie ctrl_c arguments statut_attendu; do
    [[ "$saisie" != *@* ]] || saisie="${saisie%%@*}$(chemin_windows "$fenetre")\\${saisie#*@}"
    dans_fenetre "$cas" "$saisie" "$ctrl_c" "$console_w $arguments"
    attendu="page_avant 850 page_utf8_vue 1 page_apres 850 echappements_max 0"
    manque=""
    [ "$lu" = "$attendu " ] || manque+=" got '$lu'"
    [ "$statut_attendu" = - ] || [ "$(valeur statut)" = "$statut_attendu" ] ||
      manque+=" status $(valeur statut), expected $statut_attendu"
    # A console that carries on after a Ctrl-C still writes UTF-8: the
    # window must still be in it at the next one.
    [ "$(valeur pages_aux_ctrl_c)" = "$(sed -E 's/[0-9]+/65001/g' <<<"$ctrl_c")" ] ||
      manque+=" code pages as each Ctrl-C went: $(valeur pages_aux_ctrl_c)"
    if [ "$cas" = progression ]; then
      # The line was shown, then rubbed out; the mode Wine took for nothing
      # is put back.
      grep -qE '^vu   iCanAcquerir\[\] : 1\.[0-9] s$' "$rapport" || manque+=" no progress line seen"
      ! grep -qE '^ecran .*iCanAcquerir\[\] : ' "$rapport" || manque+=" the progress line is left"
      # Down to its last character: the reply written over it is alone on its row.
      [ "$(sed -nE '/^ecran In\[[0-9]+\]:= iCanAcquerir\[\]$/{n;p;}' "$rapport")" = "ecran 1" ] ||
        manque+=" the row of the progress line is not the reply alone"
      [ "$(valeur mode_vt_apres)" = 0 ] || manque+=" virtual-terminal mode left on"
    fi
    if [ -z "$manque" ]; then
      ok "console.exe in a window in code page 850 ($cas): given back in 850, no sequence written as text"
    else
      echec "console.exe in a window in code page 850 ($cas):$manque"
      sed 's/^/    /' "$rapport" 2>/dev/null | grep -v '^    vu' | tail -8
    fi
  done <<EOF_CAS
fin_du_fichier|-|-|ouvrir.m|0
progression|clavier:@tapee.m|-||0
ctrl_c_loin_du_terminal|@sans_fin.m|3000||-
deux_ctrl_c|-|3000,3500|sans_fin.m|130
pilote_absent|-|-|--pilote absent.exe ouvrir.m|1
EOF_CAS
  # The same window's report on a program that does what console.exe must
  # not (ESC [K written, the window left in 437 and never in UTF-8, the
  # virtual-terminal mode left on): unless it shows all, the runs above
  # prove nothing.
  dans_fenetre temoin - - "\"$(chemin_windows "$tests_w/verifier_fenetre.exe")\" temoin_fenetre"
  lu+="mode_vt_apres $(valeur mode_vt_apres) statut $(valeur statut)"
  attendu="page_avant 850 page_utf8_vue 0 page_apres 437 echappements_max 1 mode_vt_apres 1 statut 0"
  if [ "$lu" = "$attendu" ]; then
    ok "a window's report shows a sequence written as text, a code page and a mode left changed"
  else
    echec "a window's report on a program that does what console.exe must not: got '$lu'"
  fi

  # A recording made with the zip's recorder (the vendor's library renamed,
  # the recorder beside the program, the trace under its default name
  # beside the program), replayed by the native build with the same
  # replies.
  for essai in "SP5 sp5_fond_sorties rythme=immediat;e1=s1" \
    "SYSAMPCI pci_sorties rythme=immediat;e0=s1;e1=sinus(1000,2)"; do
    read -r unite cas config <<<"$essai"
    labo="$travail/labo enregistrement é $unite"
    if ! deballer "$labo" "$sim_w/$unite.dll"; then
      echec "the zip could not be unpacked into $labo"
      continue
    fi
    mv "$labo/$unite.dll" "$labo/${unite}_constructeur.dll"
    cp "$labo/enregistreur/$unite.dll" "$labo/"
    trace=$labo/${unite}_enregistrement.txt
    session=$cas_gardes/$cas/session.m
    (cd "$labo" && timeout -k 5 120 env "${unite}_SIMULATION=$config" "$wine" "$labo/console.exe" \
      "$(chemin_windows "$session")") >"$labo.sortie" 2>"$labo.erreurs"
    (cd "$travail" && timeout -k 5 120 env "${unite}_SIMULATION=rythme=immediat;rejouer=$trace" \
      "$console" "$session") >"$labo.rejeu" 2>"$labo.rejeu.erreurs"
    if [ "$(head -n 1 "$trace" 2>/dev/null)" = "enregistreur $unite 1" ] && [ -s "$labo.sortie" ] &&
       cmp -s "$labo.sortie" "$labo.rejeu" && ! grep -q . "$labo.rejeu.erreurs"; then
      ok "$cas recorded by console.exe with the zip's recorder ($(basename "$trace"), $(wc -l <"$trace") lines), replayed natively: the same $(wc -l <"$labo.rejeu") replies"
    else
      echec "$cas: recorded with the zip's recorder and replayed natively, the replies differ"
      diff -u "$labo.sortie" "$labo.rejeu" | cut -c1-160 | head -20 | sed 's/^/    /'
      sed 's/^/    stderr: /' "$labo.rejeu.erreurs" | head -5
    fi
  done

  # What a recording costs, as the guide says: 2.6 s at 10 us on one input,
  # in real time, through console.exe and the zip's recorder.
  labo="$travail/labo enregistrement é SP5"
  if [ -f "$labo/SP5.dll" ]; then
    rm -f "$labo/SP5_enregistrement.txt"
    debut=$(date +%s%N)
    reponses=$(cd "$labo" && printf '%s\n' 'iCanOuvrir["SysamSP5"]' 'iCanConfigEntrees[{0}, {10.}, {}]' \
      'iCanConfigTrigger[0, -1, 0., 1, 0, 0, 0]' 'iCanConfigEchantillon[10., 260000]' 'iCanAcquerir[]' \
      'iCanFermer[]' | SP5_SIMULATION=rythme=reel timeout -k 5 120 "$wine" "$labo/console.exe" 2>/dev/null |
      tr '\n' ' ')
    duree_ms=$((($(date +%s%N) - debut) / 1000000))
    taille=$(stat -c %s "$labo/SP5_enregistrement.txt" 2>/dev/null || echo 0)
    (cd "$labo" && rm -f trace.zip && zip -q -9 trace.zip SP5_enregistrement.txt)
    compresse=$(stat -c %s "$labo/trace.zip" 2>/dev/null || echo 0)
    if [ "$reponses" = "1 1 1 1 1 1 " ] && [ "$taille" -gt 1500000 ] && [ "$taille" -lt 1900000 ]; then
      ok "a 2.6 s acquisition at 10 us recorded from the zip: $taille bytes of trace, $compresse zipped, session $duree_ms ms"
    else
      echec "the 2.6 s recording: replies '$reponses', $taille bytes of trace ($compresse zipped)"
    fi
  fi
fi
fin_partie "console.exe from the zip"

echo
for r in "${resume[@]}"; do echo "time, $r"; done
if [ "$echecs" -eq 0 ]; then
  echo "sous_wine.sh: every check passed"
else
  echo "sous_wine.sh: $echecs check(s) failed"
fi
[ "$echecs" -eq 0 ]
