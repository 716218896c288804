#!/usr/bin/env bash
# Demonstration on the simulated SP5 unit, through the console and the
# driver program: input 0 carries a sine, input 1 is wired to analog output 1.
# The acquisition starts on a threshold trigger (input 0 rising through 0 V),
# output 1 plays a waveform on the same time base, the frames are followed in
# the background with CanPaquet, then the console saves them (Exporter: a
# CSV file) and draws them (Tracer: volts against seconds, with gnuplot),
# and a summary is shown.
# Usage: scripts/demo.sh BIN   (BIN: the folder holding console, acquisition
# and SP5.dll; the files go to BIN/../demo/acquisition.csv and .png)
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
sortie=$(cd "$bin/.." && pwd)/demo
mkdir -p "$sortie"
for programme in console acquisition SP5.dll; do
  [ -e "$bin/$programme" ] || { echo "demo: $bin/$programme is missing (build first)" >&2; exit 1; }
done
command -v gnuplot >/dev/null || { echo "demo: gnuplot is needed (Debian package gnuplot-nox)" >&2; exit 1; }

periode_us=100
points=5000

# Output 1: a staircase climbing from -6 V to +6 V in 6 steps, then a ramp
# back down, 400 points (40 ms at the input period), repeated.
onde=$(awk 'BEGIN {
  for (i = 0; i < 400; i++) {
    if (i < 240) v = -6 + 2 * int(i / 40); else v = 6 - 12 * (i - 240) / 160;
    printf "%s%.4f", (i ? ", " : ""), v
  }
}')

export SP5_SIMULATION="rythme=reel;e0=sinus(30,4);e1=s1"
# The console's messages for people go to standard error, here the
# terminal's: the replies read below are its standard output alone.
coproc CONSOLE { "$bin/console"; }
pid_console=$CONSOLE_PID
trap 'kill "$pid_console" 2>/dev/null || true' EXIT

# Types one expression and reads the one line the console prints for it.
demander() {
  printf '%s\n' "$1" >&"${CONSOLE[1]}"
  IFS= read -r reponse <&"${CONSOLE[0]}"
}
# The same, for calls that must answer 1; shows the call and its reply.
exiger() {
  demander "$1"
  local appel=$1
  [ ${#appel} -gt 90 ] && appel="${appel:0:80} ... ${appel: -8}"
  printf '  %s  ->  %s\n' "$appel" "$reponse"
  if [ "$reponse" != 1 ]; then
    echo "demo: $1 answered $reponse" >&2
    exit 1
  fi
}
# Number of columns of a matrix reply (0 for the integer 0).
colonnes() {
  awk -v RS='}' 'NR == 1 { n = gsub(/,/, ","); print (($0 ~ /[0-9]/) ? n + 1 : 0); exit }' <<<"$1"
}

echo "Installation envoyee par le pilote (Definitions[]) :"
printf 'Definitions[]\n' >&"${CONSOLE[1]}"
while IFS= read -r ligne <&"${CONSOLE[0]}"; do
  printf '  %s\n' "$ligne"
  [ "$ligne" = End ] && break
done
echo
echo "SysamSP5 simule : entree 0 = sinus 30 Hz 4 V, entree 1 reliee a la sortie 1"
exiger 'iCanOuvrir["SysamSP5"]'
exiger 'iCanConfigEntrees[{0, 1}, {4.5, 10.}, {}]'
exiger 'iCanConfigTrigger[0, 0, 0., 1, 0, 0, 0]'
exiger "iCanConfigEchantillon[${periode_us}., ${points}]"
exiger "iCanLancerAvecSorties[{${onde}}, {}]"
echo "Acquisition lancee en arriere-plan ($points points, $periode_us us, declenchement sur l'entree 0 montante a 0 V)"

recues=0
paquets=0
debut=$(date +%s.%N)
while [ "$recues" -lt "$points" ]; do
  demander "CanPaquet[$((recues + 1))]"
  n=$(colonnes "$reponse")
  if [ "$n" -eq 0 ]; then
    demander 'Pause[0.02]'
    awk -v d="$debut" -v m="$(date +%s.%N)" 'BEGIN { exit !(m - d > 30) }' &&
      { echo "demo: no frame for too long" >&2; exit 1; }
    continue
  fi
  recues=$((recues + n))
  paquets=$((paquets + 1))
  [ -t 1 ] && printf '\r  trames recues : %5d / %d  (%d paquets)' "$recues" "$points" "$paquets"
done
[ -t 1 ] && echo
echo "  trames recues : $recues / $points, en $paquets paquets CanPaquet pendant l'acquisition"

donnees="$sortie/acquisition.csv"
image="$sortie/acquisition.png"
# Paths are written as console strings: backslashes and quotes escaped.
chaine() { local c=${1//\\/\\\\}; printf '"%s"' "${c//\"/\\\"}"; }
demander "Exporter[$(chaine "$donnees")]"
[ "$reponse" = "$(chaine "$donnees")" ] || { echo "demo: Exporter answered $reponse" >&2; exit 1; }
demander "Tracer[$(chaine "$image")]"
[ "$reponse" = "$(chaine "$image")" ] || { echo "demo: Tracer answered $reponse" >&2; exit 1; }
demander 'Uninstall[]'

# The CSV: a header, then one row per frame: seconds, volts of input 0, of input 1.
awk -F, 'NR == 1 { split($2, t0, " \\("); split($3, t1, " \\("); next }
     {
       n++; t = $1
       for (c = 2; c <= 3; c++) {
         if (n == 1 || $c < mini[c]) mini[c] = $c
         if (n == 1 || $c > maxi[c]) maxi[c] = $c
         somme[c] += $c
       }
     }
     END {
       printf "Resume : %d trames sur %.4f s\n", n, t
       printf "  %-24s: min %8.4f V  max %8.4f V  moyenne %8.4f V\n", t0[1], mini[2], maxi[2], somme[2] / n
       printf "  %-24s: min %8.4f V  max %8.4f V  moyenne %8.4f V\n", t1[1], mini[3], maxi[3], somme[3] / n
     }' "$donnees"
echo "Donnees : $donnees"
echo "Image : $image"
