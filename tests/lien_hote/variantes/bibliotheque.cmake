# cmake -DAR= -DOBJCOPY= -DPREFIXE= -DORIGINE=our libmathlink.a -DPONT=the bridge's archive
#       -DENTETE=the contract's mathlink.h -DSORTIE=the variant's libmathlink.a -P bibliotheque.cmake
# The variant's library: our archive with the contract's calls renamed
# notre_NAME (definitions and the library's own calls alike), and the bridge
# that defines them under their names with the variant's types, in one
# archive.
include(${CMAKE_CURRENT_LIST_DIR}/appels.cmake)
appels_du_contrat("${ENTETE}" noms)
set(renommage "")
foreach(nom IN LISTS noms)
  string(APPEND renommage "${PREFIXE}${nom} ${PREFIXE}notre_${nom}\n")
endforeach()
get_filename_component(dossier "${SORTIE}" DIRECTORY)
set(travail "${SORTIE}.travail")
file(MAKE_DIRECTORY "${travail}")
file(WRITE "${travail}/renommage.txt" "${renommage}")
execute_process(COMMAND "${OBJCOPY}" "--redefine-syms=${travail}/renommage.txt" "${ORIGINE}" "${travail}/notre.a"
                RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "bibliotheque.cmake: ${OBJCOPY} could not rename the calls of ${ORIGINE}")
endif()
file(REMOVE "${travail}/tout.a")
file(WRITE "${travail}/script.mri"
  "create ${travail}/tout.a\naddlib ${travail}/notre.a\naddlib ${PONT}\nsave\nend\n")
execute_process(COMMAND "${AR}" -M INPUT_FILE "${travail}/script.mri" RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "bibliotheque.cmake: ${AR} could not join ${ORIGINE} and ${PONT}")
endif()
file(COPY_FILE "${travail}/tout.a" "${SORTIE}" ONLY_IF_DIFFERENT)
