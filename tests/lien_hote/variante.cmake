# cmake -DORIGINE=mathlink.h -DVARIANTE=NOM -DSORTIE=FILE -P variante.cmake
# One reading of the host's header that the contract leaves open, made from
# ORIGINE (this folder's mathlink.h) by changing that one detail:
#   chaines         no const anywhere (char ** for strings handed out, char *
#                   for strings read)
#   comptes_int     every long (counts, lengths, an error code) an int
#   comptes_long    the counts that are int (arguments of a function, argc,
#                   the error of an opening) and MLError's result a long
#   convention      a calling-convention macro, MLAPI, on every function and
#                   callback type: __stdcall on 32-bit Windows
#   gestionnaire_long  the message handler's two integers long
#   attente_long    the yield function returns long
#   objets          the two installers take a structure holding the function
#   sans_extern_c   no extern "C"
#   ensemble        all of the above at once
#   contrat         the header itself, each call renamed notre_NAME: how the
#                   bridge declares our own library, whose names are renamed so
# Each result has an include guard of its own.
file(READ "${ORIGINE}" texte)

set(details chaines comptes_int comptes_long convention gestionnaire_long attente_long objets sans_extern_c)
if(VARIANTE STREQUAL "ensemble")
  set(a_faire ${details})
else()
  set(a_faire ${VARIANTE})
endif()

foreach(detail IN LISTS a_faire)
  if(detail STREQUAL "chaines")
    string(REPLACE "const " "" texte "${texte}")
  elseif(detail STREQUAL "comptes_int")
    string(REGEX REPLACE "([ (,])long([ *])" "\\1int\\2" texte "${texte}")
  elseif(detail STREQUAL "comptes_long")
    string(REPLACE "int nb_arguments" "long nb_arguments" texte "${texte}")
    string(REPLACE "int argc" "long argc" texte "${texte}")
    string(REPLACE "int* erreur" "long* erreur" texte "${texte}")
    string(REPLACE "\nint MLError(" "\nlong MLError(" texte "${texte}")
  elseif(detail STREQUAL "convention")
    string(REGEX REPLACE "\n([A-Za-z][A-Za-z0-9_ *]*[ *])(ML[A-Za-z0-9]+)\\(" "\n\\1MLAPI \\2(" texte "${texte}")
    string(REPLACE "(*attente)" "(MLAPI *attente)" texte "${texte}")
    string(REPLACE "(*gestionnaire)" "(MLAPI *gestionnaire)" texte "${texte}")
    string(REPLACE "\ntypedef struct ml_environnement* MLENV;"
      "\n#if defined(_WIN32) && defined(__i386__)\n#define MLAPI __stdcall\n#else\n#define MLAPI\n#endif\ntypedef struct ml_environnement* MLENV;"
      texte "${texte}")
  elseif(detail STREQUAL "gestionnaire_long")
    string(REGEX REPLACE "\\*gestionnaire\\)\\(MLINK, int message, int argument\\)"
      "*gestionnaire)(MLINK, long message, long argument)" texte "${texte}")
  elseif(detail STREQUAL "attente_long")
    string(REGEX REPLACE "int \\(([A-Z ]*)\\*attente\\)" "long (\\1*attente)" texte "${texte}")
  elseif(detail STREQUAL "objets")
    foreach(paire "MLSetYieldFunction;attente;MLYieldFunctionObject"
                  "MLSetMessageHandler;gestionnaire;MLMessageHandlerObject")
      list(GET paire 0 installateur)
      list(GET paire 1 parametre)
      list(GET paire 2 objet)
      string(REGEX REPLACE "\n([^\n]*)${installateur}\\(MLINK, ([^\n]*)\\*${parametre}([^\n]*)\\);"
        "\ntypedef struct {\n  \\2*fonction\\3;\n} ${objet};\n\\1${installateur}(MLINK, ${objet} ${parametre});"
        texte "${texte}")
    endforeach()
  elseif(detail STREQUAL "sans_extern_c")
    string(REPLACE "extern \"C\" {\n" "" texte "${texte}")
    string(REPLACE "}  // extern \"C\"\n" "" texte "${texte}")
  elseif(detail STREQUAL "contrat")
    string(REGEX REPLACE "([ *])(ML[A-Za-z0-9]+)\\(" "\\1notre_\\2(" texte "${texte}")
  else()
    message(FATAL_ERROR "variante.cmake: no detail named ${detail}")
  endif()
endforeach()

string(TOUPPER "${VARIANTE}" garde)
string(REPLACE "TESTS_LIEN_HOTE_MATHLINK_H" "TESTS_LIEN_HOTE_MATHLINK_${garde}_H" texte "${texte}")
file(WRITE "${SORTIE}.tmp" "// Made from tests/lien_hote/mathlink.h: ${VARIANTE}.\n${texte}")
file(COPY_FILE "${SORTIE}.tmp" "${SORTIE}" ONLY_IF_DIFFERENT)
file(REMOVE "${SORTIE}.tmp")
