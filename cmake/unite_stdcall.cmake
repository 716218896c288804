# A simulated unit's library built a second time, stdcall with plain names
# (as a vendor's .def file would export it): the driver must work with both
# conventions. Windows only; the target goes to simulation_stdcall/
# (sorties_windows.cmake).
#   unite_stdcall(CIBLE NOM_DE_FICHIER LIBRAIRIE source...)
function(unite_stdcall cible nom lien)
  add_library(${cible} MODULE ${ARGN})
  target_link_libraries(${cible} PRIVATE ${lien})
  target_compile_definitions(${cible} PRIVATE SIMULATION_STDCALL)
  target_compile_options(${cible} PRIVATE -fno-gnu-unique)
  target_link_options(${cible} PRIVATE -Wl,--kill-at)
  set_target_properties(${cible} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${nom}
    SUFFIX .dll
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
