# cmake -DSOURCES= -DDOSSIER= -DENTETE= -DBIBLIOTHEQUE= -DGENERATEUR= -P sans_appels.cmake
# A folder whose library does not hold the header's calls (another library
# under the expected name): configuring the tree with it must stop, with the
# text that says so, before anything is built.
file(REMOVE_RECURSE "${DOSSIER}")
file(MAKE_DIRECTORY "${DOSSIER}/lien")
file(COPY_FILE "${ENTETE}" "${DOSSIER}/lien/mathlink.h")
file(COPY_FILE "${BIBLIOTHEQUE}" "${DOSSIER}/lien/libmathlink.a")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCES}" -B "${DOSSIER}/construction" -G "${GENERATEUR}"
                        "-DLIEN=${DOSSIER}/lien"
                RESULT_VARIABLE statut OUTPUT_VARIABLE sortie ERROR_VARIABLE erreurs)
string(REGEX REPLACE "[ \n]+" " " texte "${erreurs}")
if(statut EQUAL 0)
  message(FATAL_ERROR "the tree was configured with a library that lacks the header's calls")
endif()
if(NOT texte MATCHES "a call to MLInitialize through .*mathlink.h does not link with .*neither with the header as it stands nor with its declarations read as C")
  message(FATAL_ERROR "configuring stopped without its text:\n${erreurs}")
endif()
file(REMOVE_RECURSE "${DOSSIER}")
message(STATUS "stopped at configure time with its text")
