# Sourced by the zip checks (verifier_paquet.sh, verifier_simulation.sh):
# their ok:/ECHEC: lines, the count of failures, and the version read from
# the zip's name.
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
