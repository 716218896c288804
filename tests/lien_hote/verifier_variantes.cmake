# cmake -DICI=tests/lien_hote -DTRAVAIL=DIR -P verifier_variantes.cmake
# Each variant of variante.cmake changes what it says it changes: what its
# detail replaces is gone from the header it makes, and what the detail
# brings is there (a variant that changed nothing would prove nothing).
# `ensemble` must hold the checks of every detail.
include(${ICI}/variantes/appels.cmake)
appels_du_contrat("${ICI}/mathlink.h" appels)
list(LENGTH appels nb_appels)

# detail @@ regex gone @@ regex there ... ; "#N:REGEX" says REGEX occurs N times.
set(attendus
  "chaines@@const @@char\\*\\* texte\\)"
  "comptes_int@@long restants@@long\\* nombre@@long erreur\\)@@long profondeur@@int restants"
  "comptes_long@@int argc@@int nb_arguments@@int\\* erreur@@\nint MLError\\(@@long argc"
  "convention@@\\(\\*attente\\)@@\\(\\*gestionnaire\\)@@#${nb_appels}:MLAPI ML[A-Za-z0-9]+\\(@@#define MLAPI __stdcall"
  "gestionnaire_long@@int message@@int argument@@long message, long argument"
  "attente_long@@int \\([A-Z ]*\\*attente\\)@@long \\([A-Z ]*\\*(attente|fonction)\\)"
  "objets@@\\*attente\\)@@\\*gestionnaire\\)@@MLYieldFunctionObject attente\\)@@MLMessageHandlerObject gestionnaire\\)"
  "sans_extern_c@@extern \"C\""
  "contrat@@[ *]ML[A-Za-z0-9]+\\(@@#${nb_appels}:notre_ML[A-Za-z0-9]+\\(")
# How many of each detail's regexes must be gone (the rest must be there).
set(partis chaines=1 comptes_int=4 comptes_long=4 convention=2 gestionnaire_long=2 attente_long=1 objets=2
    sans_extern_c=1 contrat=1)

include(${ICI}/variantes/liste.cmake)
set(erreurs "")
foreach(variante IN LISTS variantes_lien_hote ITEMS contrat)
  set(sortie "${TRAVAIL}/${variante}.h")
  execute_process(COMMAND ${CMAKE_COMMAND} -DORIGINE=${ICI}/mathlink.h -DVARIANTE=${variante}
                  -DSORTIE=${sortie} -P ${ICI}/variante.cmake RESULT_VARIABLE r)
  if(NOT r EQUAL 0)
    string(APPEND erreurs "${variante}: variante.cmake failed\n")
    continue()
  endif()
  file(READ "${sortie}" texte)
  foreach(ligne IN LISTS attendus)
    string(REPLACE "@@" ";" champs "${ligne}")
    list(POP_FRONT champs detail)
    if(NOT (detail STREQUAL variante OR (variante STREQUAL "ensemble" AND NOT detail STREQUAL "contrat")))
      continue()
    endif()
    set(n "${partis}")
    list(FILTER n INCLUDE REGEX "^${detail}=")
    string(REGEX REPLACE ".*=" "" n "${n}")
    set(rang 0)
    foreach(motif IN LISTS champs)
      set(fois "")
      if(motif MATCHES "^#([0-9]+):(.*)$")
        set(fois ${CMAKE_MATCH_1})
        set(motif "${CMAKE_MATCH_2}")
      endif()
      string(REGEX MATCHALL "${motif}" trouves "${texte}")
      list(LENGTH trouves nb)
      if(rang LESS n)
        if(NOT nb EQUAL 0)
          string(APPEND erreurs "${variante} (${detail}): still holds `${motif}`\n")
        endif()
      elseif(fois STREQUAL "" AND nb EQUAL 0)
        string(APPEND erreurs "${variante} (${detail}): lacks `${motif}`\n")
      elseif(NOT fois STREQUAL "" AND NOT nb EQUAL fois)
        string(APPEND erreurs "${variante} (${detail}): `${motif}` ${nb} times, not ${fois}\n")
      endif()
      math(EXPR rang "${rang} + 1")
    endforeach()
  endforeach()
endforeach()
if(NOT erreurs STREQUAL "")
  message(FATAL_ERROR "variants that do not change what they say:\n${erreurs}")
endif()
message(STATUS "each variant changes what it says")
