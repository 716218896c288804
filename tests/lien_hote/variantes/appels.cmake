# appels_du_contrat(ENTETE SORTIE): the names of the calls the header ENTETE
# declares (each ML... name before its opening parenthesis), in order, into
# SORTIE. One reading for every script that renames, exports or counts them.
function(appels_du_contrat entete sortie)
  file(READ "${entete}" texte)
  string(REGEX MATCHALL "[ *]ML[A-Za-z0-9]+\\(" appels "${texte}")
  set(noms "")
  foreach(appel IN LISTS appels)
    string(REGEX REPLACE "^[ *](ML[A-Za-z0-9]+)\\($" "\\1" nom "${appel}")
    list(APPEND noms "${nom}")
  endforeach()
  set(${sortie} "${noms}" PARENT_SCOPE)
endfunction()
