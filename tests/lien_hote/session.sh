#!/bin/sh
# tests/lien_hote/session.sh CONSOLE PROGRAMME UNITES SESSION
# One session of tests/windows/sessions run by the console against PROGRAMME,
# copied into a folder of its own beside the simulated units of folder
# UNITES: status 0 and the expected output (SESSION with .attendu for .m).
set -eu
console=$1 programme=$2 unites=$3 session=$4
attendu=${session%.m}.attendu
travail=$(mktemp -d "${TMPDIR:-/tmp}/lien_hote.XXXXXX")
trap 'rm -rf "$travail"' EXIT
cp "$programme" "$unites/SP5.dll" "$unites/SYSAMPCI.dll" "$travail/"
# The session's environment lines; @JOURNAL@ stands for this run's journal.
env_session=$(grep -E '^\(\* env [A-Z_0-9]+=.* \*\)$' "$session" |
  sed -e 's/^(\* env //' -e 's/ \*)$//' -e "s|@JOURNAL@|$travail/journal|g")
statut=0
(cd "$travail" && env $env_session "$console" --pilote "$travail/$(basename "$programme")" "$session") \
  >"$travail/sortie" 2>"$travail/erreurs" || statut=$?
if [ "$statut" = 0 ] && diff -u "$attendu" "$travail/sortie"; then
  echo "$(basename "$session"): as expected against $programme"
  exit 0
fi
echo "$(basename "$session"): status $statut against $programme"
sed 's/^/stderr: /' "$travail/erreurs" | head -20
exit 1
