# Which link library the driver is built with.
#
#   (default)    platform/mathlink, our own, and the seam of link/couture.h
#                switched on (LIEN_DU_PROJET);
#   -DLIEN=DIR   DIR's mathlink.h and library file, with nothing of
#                platform/mathlink; LIEN_BIBLIOTHEQUE names the file when DIR
#                holds several, or names it otherwise (a path, absolute or
#                relative to DIR).
#
# Two interface targets say it: `mathlink_projet` (our library, for the
# driver's rooms as the tests link them) and `mathlink_programme` (what the
# program `acquisition` is linked with). The console, the simulated units
# and the tests link `mathlink` itself, whatever LIEN says.
set(LIEN "" CACHE PATH "Folder of the host's link library (mathlink.h and its library file)")
set(LIEN_BIBLIOTHEQUE "" CACHE FILEPATH "The library file of LIEN, when it holds several")

add_library(mathlink_projet INTERFACE)
target_link_libraries(mathlink_projet INTERFACE mathlink)
target_compile_definitions(mathlink_projet INTERFACE LIEN_DU_PROJET)

if(LIEN STREQUAL "")
  add_library(mathlink_programme INTERFACE)
  target_link_libraries(mathlink_programme INTERFACE mathlink_projet)
  return()
endif()

get_filename_component(dossier_lien "${LIEN}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}")
if(NOT EXISTS "${dossier_lien}/mathlink.h")
  message(FATAL_ERROR "LIEN=${LIEN}: no mathlink.h in ${dossier_lien}")
endif()

if(NOT LIEN_BIBLIOTHEQUE STREQUAL "")
  get_filename_component(bibliotheque_lien "${LIEN_BIBLIOTHEQUE}" ABSOLUTE BASE_DIR "${dossier_lien}")
  if(NOT EXISTS "${bibliotheque_lien}")
    message(FATAL_ERROR "LIEN_BIBLIOTHEQUE=${LIEN_BIBLIOTHEQUE}: no such file")
  endif()
else()
  # The library files a linker takes: an archive or import library, or a
  # shared library.
  file(GLOB candidats_lien LIST_DIRECTORIES false
       "${dossier_lien}/*.a" "${dossier_lien}/*.lib" "${dossier_lien}/*.so" "${dossier_lien}/*.dylib")
  list(LENGTH candidats_lien nb_candidats)
  if(nb_candidats EQUAL 0)
    message(FATAL_ERROR "LIEN=${LIEN}: no library file (.a, .lib, .so) in ${dossier_lien}; name it with -DLIEN_BIBLIOTHEQUE=FILE")
  elseif(NOT nb_candidats EQUAL 1)
    string(REPLACE ";" ", " liste_candidats "${candidats_lien}")
    message(FATAL_ERROR "LIEN=${LIEN} holds several library files (${liste_candidats}): name one with -DLIEN_BIBLIOTHEQUE=FILE")
  endif()
  set(bibliotheque_lien "${candidats_lien}")
endif()
message(STATUS "acquisition: built with the link library ${bibliotheque_lien} and ${dossier_lien}/mathlink.h")

set(bibliotheques_lien "${bibliotheque_lien}" Threads::Threads)
if(WIN32)
  # A link library speaks over sockets; a static one cannot name the
  # system's socket library itself. Only what it uses is imported.
  list(APPEND bibliotheques_lien ws2_32)
endif()

# A header written for C may lack extern "C": the program would then ask
# for C++ names that a C library does not export. One call linked both
# ways says which reading the library answers to.
# Linked as the program will be (a sanitizer's runtime, a static runtime).
# The reading kept is the header the program's files will include.
get_property(options_liaison_lien DIRECTORY PROPERTY LINK_OPTIONS)
set(inclusion_tel_quel "#include \"${dossier_lien}/mathlink.h\"")
set(inclusion_c "extern \"C\" {\n${inclusion_tel_quel}\n}")
foreach(lecture tel_quel c)
  try_compile(lien_lie_${lecture}
    SOURCE_FROM_CONTENT essai_lien.cpp
      "#include <cstddef>\n#include <cstdlib>\n${inclusion_${lecture}}\nint main() { return MLInitialize(nullptr) == nullptr; }\n"
    LINK_LIBRARIES ${bibliotheques_lien}
    LINK_OPTIONS ${options_liaison_lien}
    CXX_STANDARD 20
    OUTPUT_VARIABLE sortie_essai_lien)
  if(lien_lie_${lecture})
    set(inclusion_lien "${inclusion_${lecture}}")
    break()
  endif()
  if(lecture STREQUAL "tel_quel")
    set(sortie_tel_quel "${sortie_essai_lien}")
  endif()
endforeach()
if(lien_lie_tel_quel)
  # The header as it stands.
elseif(lien_lie_c)
  message(STATUS "acquisition: ${dossier_lien}/mathlink.h declares its calls without extern \"C\"; read as C, they link with ${bibliotheque_lien}")
else()
  message(FATAL_ERROR "LIEN=${LIEN}: a call to MLInitialize through ${dossier_lien}/mathlink.h does not link with "
    "${bibliotheque_lien}, neither with the header as it stands nor with its declarations read as C (extern \"C\"): "
    "that header and that library do not go together (another library, another calling convention or "
    "another architecture). What the linker said, as the header stands:\n${sortie_tel_quel}")
endif()

# The header the program's files include as "mathlink.h": the host's, then
# the program's calls joined to it (link/accord_ml.h). The C headers a host's
# header may include come first, so that reading it as C leaves them alone.
set(dossier_accord "${CMAKE_BINARY_DIR}/lien_accord")
file(CONFIGURE OUTPUT "${dossier_accord}/mathlink.h" @ONLY CONTENT
"// Made by cmake/lien.cmake: the host's link header, then the program's calls joined to it.
#ifndef LIEN_ACCORD_MATHLINK_H
#define LIEN_ACCORD_MATHLINK_H
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
@inclusion_lien@
#include \"@PROJECT_SOURCE_DIR@/link/accord_ml.h\"
#endif
")

add_library(mathlink_programme INTERFACE)
target_include_directories(mathlink_programme INTERFACE "${dossier_accord}" "${dossier_lien}")
target_link_libraries(mathlink_programme INTERFACE ${bibliotheques_lien})
