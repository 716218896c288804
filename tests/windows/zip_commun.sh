# Sourced by the zip checks (verifier_paquet.sh, verifier_simulation.sh):
# their ok:/ECHEC: lines, the count of failures, the version read from the
# zip's name, and the line ends of a text unpacked from the zip.
echecs=0
ok() { echo "ok: $*"; }
echec() {
  echo "ECHEC: $*"
  echecs=$((echecs + 1))
}

# lire_nom_du_zip ZIP PREFIXE: sets nom and version from ZIP, which must be
# named PREFIXE-VERSION.zip.
lire_nom_du_zip() {
  nom=$(basename "$1")
  version=${nom#"$2"-}
  version=${version%.zip}
  if [[ "$nom" =~ ^$2-[0-9A-Za-z._-]+\.zip$ ]] && [ -n "$version" ]; then
    ok "zip name $nom carries the version $version"
  else
    echec "zip name $nom is not $2-VERSION.zip"
  fi
}

# texte_crlf NAME: the text NAME unpacked into $travail is CRLF everywhere:
# as many carriage returns before a line feed as line feeds, and the last
# line ended too.
texte_crlf() {
  local f=$travail/$1 lf
  lf=$(tr -cd '\n' <"$f" | wc -c)
  if [ "$lf" -gt 0 ] && [ "$(grep -c $'\r$' "$f")" = "$lf" ] &&
     [ "$(tail -c 2 "$f" | od -An -tx1 | tr -d ' \n')" = 0d0a ]; then
    ok "$1 has CRLF line ends ($lf lines)"
  else
    echec "$1 has lines not ended by CRLF"
  fi
}
