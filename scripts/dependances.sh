#!/usr/bin/env bash
# Installs the Debian packages a build needs (as root), or says exactly what
# to install. Usage: scripts/dependances.sh base|windows|fuzz
set -euo pipefail
groupe=${1:-base}

base=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libreadline-dev gnuplot-nox
  libexpat1-dev libpng-dev)
windows=(g++-mingw-w64-i686-posix wine wine32 xvfb xauth file zip unzip python3)
# libFuzzer's runtime comes with clang's compiler-rt (Debian 12: clang 14).
fuzz=(clang libclang-rt-14-dev)

case "$groupe" in
  base) paquets=("${base[@]}") ;;
  windows) paquets=("${windows[@]}") ;;
  fuzz) paquets=("${base[@]}" "${fuzz[@]}") ;;
  *) echo "usage: $0 base|windows|fuzz" >&2; exit 2 ;;
esac

manquants=()
for p in "${paquets[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    manquants+=("$p")
  fi
done
[ ${#manquants[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Install them with:" >&2
  [ "$groupe" = windows ] && echo "  sudo dpkg --add-architecture i386" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${manquants[*]}" >&2
  exit 1
fi

echo "Installing: ${manquants[*]}" >&2
if [ "$groupe" = windows ] && ! dpkg --print-foreign-architectures | grep -q i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# Wine's recommended i386 libraries (X11 extensions, fonts) are what its
# window and display drivers load: the Windows group takes them.
options=(--no-install-recommends)
[ "$groupe" = windows ] && options=()
apt-get install -y -qq "${options[@]}" "${manquants[@]}" >/dev/null
