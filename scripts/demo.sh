#!/usr/bin/env bash
# Demonstration on the simulated SP5 unit, through the console and the
# driver program: input 0 carries a sine, input 1 is wired to analog output 1.
# The acquisition starts on a threshold trigger (input 0 rising through 0 V),
# output 1 plays a waveform on the same time base, the frames are followed in
# the background with CanPaquet, then a summary is shown and a picture of
# volts against seconds is written with gnuplot.
# Usage: scripts/demo.sh BIN   (BIN: the folder holding console, acquisition
# and SP5.dll; the picture goes to BIN/../demo/acquisition.png)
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
coproc CONSOLE { "$bin/console" 2>&1; }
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

demander 'CanTemps[]'
temps=$reponse
demander 'CanEntrees[]'
tensions=$reponse
demander 'Uninstall[]'

# One line per frame: seconds, volts of input 0, volts of input 1.
donnees="$sortie/acquisition.dat"
{
  printf '%s\n' "$temps"
  printf '%s\n' "$tensions"
} | awk '
  {
    gsub(/\*\^/, "e"); gsub(/[{} ]/, "")
    n = split($0, v, ",")
    for (i = 1; i <= n; i++) m[NR, i] = v[i]
    if (NR == 1) colonnes = n / 2
  }
  END {
    print "# temps_s entree0_V entree1_V"
    for (i = 1; i <= colonnes; i++) print m[1, i], m[2, i], m[2, colonnes + i]
  }' >"$donnees"

awk 'NR > 1 {
       n++; t = $1
       for (c = 2; c <= 3; c++) {
         if (n == 1 || $c < mini[c]) mini[c] = $c
         if (n == 1 || $c > maxi[c]) maxi[c] = $c
         somme[c] += $c
       }
     }
     END {
       printf "Resume : %d trames sur %.4f s\n", n, t
       printf "  entree 0 (calibre 5 V)  : min %8.4f V  max %8.4f V  moyenne %8.4f V\n", mini[2], maxi[2], somme[2] / n
       printf "  entree 1 (calibre 10 V) : min %8.4f V  max %8.4f V  moyenne %8.4f V\n", mini[3], maxi[3], somme[3] / n
     }' "$donnees"

image="$sortie/acquisition.png"
gnuplot <<EOF
set terminal pngcairo size 1200,600 enhanced font "Sans,11"
set output "$image"
set title "SysamSP5 simule : acquisition declenchee, sortie 1 jouee sur la meme base de temps"
set xlabel "temps (s)"
set ylabel "tension (V)"
set grid
set key outside below center horizontal
plot "$donnees" using 1:2 with lines lw 1.5 title "entree 0 : sinus 30 Hz", \
     "$donnees" using 1:3 with lines lw 1.5 title "entree 1 : sortie 1 rebouclee"
EOF
echo "Image : $image"
