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

add_library(mathlink_programme INTERFACE)
target_include_directories(mathlink_programme INTERFACE "${dossier_lien}")
target_link_libraries(mathlink_programme INTERFACE "${bibliotheque_lien}" Threads::Threads)
if(WIN32)
  # A link library speaks over sockets; a static one cannot name the
  # system's socket library itself. Only what it uses is imported.
  target_link_libraries(mathlink_programme INTERFACE ws2_32)
endif()
