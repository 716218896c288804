# cmake -DSOURCES=ROOT -DTRAVAIL=DIR -DCXX=g++ -DCC=gcc -DCAS=sans_sse|sans_statique -P windows32_refus.cmake
# A 32-bit Windows GCC that cannot give what the project sets (reals in SSE2
# registers, a static runtime) stops the configuration with the project's
# text, not with a program that computes otherwise or a link error later.
# The cross compiler (CXX, CC) stands for such a toolchain behind a wrapper
# that drops -mfpmath=sse (sans_sse) or refuses to link statically
# (sans_statique).
if(CAS STREQUAL "sans_sse")
  set(filtre "for a in \"$@\"; do [ \"$a\" = -mfpmath=sse ] && a=-mfpmath=387; set -- \"$@\" \"$a\"; shift; done")
  set(texte_attendu "does not compute reals in SSE2 registers")
elseif(CAS STREQUAL "sans_statique")
  set(filtre "for a in \"$@\"; do [ \"$a\" = -static ] && { echo 'no static runtime' >&2; exit 1; }; done")
  set(texte_attendu "cannot link a program with std::thread statically")
else()
  message(FATAL_ERROR "windows32_refus.cmake: no case ${CAS}")
endif()
set(dossier ${TRAVAIL}/${CAS})
file(REMOVE_RECURSE ${dossier})
file(MAKE_DIRECTORY ${dossier})
file(WRITE ${dossier}/g++ "#!/bin/sh\n${filtre}\nexec ${CXX} \"$@\"\n")
file(CHMOD ${dossier}/g++ PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE ${dossier}/chaine.cmake "set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${CC})
set(CMAKE_CXX_COMPILER ${dossier}/g++)
")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCES} -B ${dossier}/construction
                        -DCMAKE_TOOLCHAIN_FILE=${dossier}/chaine.cmake
                RESULT_VARIABLE statut OUTPUT_VARIABLE sortie ERROR_VARIABLE erreurs)
string(REPLACE "\n" " " erreurs_lignes "${erreurs}")
string(REGEX REPLACE " +" " " erreurs_lignes "${erreurs_lignes}")
if(statut EQUAL 0)
  message(FATAL_ERROR "${CAS}: the configuration went through")
elseif(NOT erreurs_lignes MATCHES "${texte_attendu}")
  message(FATAL_ERROR "${CAS}: the configuration failed without saying `${texte_attendu}`:\n${erreurs}")
endif()
message(STATUS "${CAS}: stopped with its text")
