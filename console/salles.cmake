# The console's rooms and what each may use: the one place the rule is
# written. console/CMakeLists.txt builds one library per room from it, and
# the check below reads every #include "..." of the console's sources and
# fails naming the file and the room it may not reach. It runs when the
# build is configured, at each build whose console sources changed (target
# salles_console), and as the test salles_console.
#
#   cmake -DRACINE=<source root> -P console/salles.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

set(SALLES_CONSOLE langage unites textes systeme fichiers session)
set(salle_langage)
set(salle_unites langage)
set(salle_textes langage unites)
# The OS on Windows is reached partly through hote.h, the link library's
# host side (starting a program, UTF-8 to wide characters): that much of
# the link library counts as the OS here.
set(salle_systeme lien)
set(salle_fichiers langage unites textes systeme)
set(salle_session langage unites textes systeme fichiers lien)
set(salle_main session langage textes systeme)

# Uses that break the rule and are being taken out, each with where it goes.
# An entry is "file:header". Nothing may be added here: the list only
# shrinks.
set(SALLES_EN_ATTENTE)

function(verifier_salles_console racine)
  set(console ${racine}/console)
  # Where each header lives: a room, or `lien` for the link library.
  foreach(salle ${SALLES_CONSOLE})
    file(GLOB entetes RELATIVE ${console}/${salle} ${console}/${salle}/*.h)
    foreach(h ${entetes})
      if(DEFINED salle_de_${h})
        message(FATAL_ERROR "console: ${h} is in both ${salle_de_${h}}/ and ${salle}/ "
                            "(header names are unique across the rooms)")
      endif()
      set(salle_de_${h} ${salle})
    endforeach()
  endforeach()
  file(GLOB entetes_lien RELATIVE ${racine}/platform/mathlink ${racine}/platform/mathlink/*.h)
  foreach(h ${entetes_lien})
    set(salle_de_${h} lien)
  endforeach()

  set(fautes)
  set(sources main.cpp)
  foreach(salle ${SALLES_CONSOLE})
    file(GLOB fichiers RELATIVE ${console} ${console}/${salle}/*.h ${console}/${salle}/*.cpp)
    list(APPEND sources ${fichiers})
  endforeach()
  foreach(source ${sources})
    if(source STREQUAL "main.cpp")
      set(salle main)
    else()
      string(REGEX REPLACE "/.*" "" salle ${source})
    endif()
    file(STRINGS ${console}/${source} inclusions REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(ligne ${inclusions})
      string(REGEX REPLACE ".*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" h "${ligne}")
      if(NOT DEFINED salle_de_${h})
        list(APPEND fautes "console/${source} includes \"${h}\", which is in no room")
        continue()
      endif()
      set(cible ${salle_de_${h}})
      if(cible STREQUAL salle OR "${cible}" IN_LIST salle_${salle}
         OR "${source}:${h}" IN_LIST SALLES_EN_ATTENTE)
        continue()
      endif()
      if(cible STREQUAL "lien")
        set(ou "the link library")
      else()
        set(ou "${cible}/")
      endif()
      list(APPEND fautes
           "console/${source} includes ${h} from ${ou}, which ${salle} may not use (it may use: ${salle_${salle}})")
    endforeach()
  endforeach()
  if(fautes)
    list(JOIN fautes "\n  " texte)
    message(FATAL_ERROR "console: a room uses what its row forbids (console/salles.cmake):\n  ${texte}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  verifier_salles_console(${RACINE})
endif()
