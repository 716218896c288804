# The rooms' check must refuse what a row forbids, not only pass on today's
# tree: a copy of the console with one forbidden use added at a time (the
# link library from a room without it, a room above one's own, a room beside
# it), each of which the check must name.
#
#   cmake -DRACINE=<source root> -DESSAI=<scratch folder> -P salles_interdites.cmake
cmake_minimum_required(VERSION 3.25)

set(interdits
    "langage/essai_interdit.cpp:mathlink.h"
    "langage/essai_interdit.cpp:session.h"
    "unites/essai_interdit.h:textes_console.h"
    "textes/essai_interdit.cpp:fichiers_systeme.h"
    "fichiers/essai_interdit.cpp:hote.h")
foreach(cas ${interdits})
  string(REPLACE ":" ";" parties "${cas}")
  list(GET parties 0 fichier)
  list(GET parties 1 entete)
  file(REMOVE_RECURSE ${ESSAI})
  file(COPY ${RACINE}/console DESTINATION ${ESSAI})
  file(GLOB entetes_lien ${RACINE}/platform/mathlink/*.h)
  file(COPY ${entetes_lien} DESTINATION ${ESSAI}/platform/mathlink)
  file(WRITE ${ESSAI}/console/${fichier} "#include \"${entete}\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DRACINE=${ESSAI} -P ${RACINE}/console/salles.cmake
                  RESULT_VARIABLE statut OUTPUT_VARIABLE sortie ERROR_VARIABLE sortie)
  if(statut EQUAL 0)
    message(FATAL_ERROR "the rooms' check let console/${fichier} include ${entete}")
  endif()
  if(NOT sortie MATCHES "console/${fichier} includes ${entete}")
    message(FATAL_ERROR "the rooms' check refused console/${fichier} without naming it:\n${sortie}")
  endif()
endforeach()
file(REMOVE_RECURSE ${ESSAI})
