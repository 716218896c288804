# Where the Windows build puts its files, included by the top-level
# CMakeLists once every target exists.
#
#   bin/           acquisition.exe alone: the folder a lab copies
#   simulation/    the simulated SP5.dll and SYSAMPCI.dll
#   simulation_stdcall/  the same units built stdcall with plain names
#   enregistreur/  the recording SP5.dll and SYSAMPCI.dll
#   tests/         the Windows test program
#   bench/         the acquisition benchmark (its run copies a simulated SP5.dll beside it)
#
# A library that carries a vendor's file name never lands beside the
# program: the driver loads whatever SP5.dll stands there, and a lab that
# copies bin/ next to its unit must get the vendor's library, not ours.
# Each set of such libraries has its own folder; a new set adds its targets
# here the same way.
set_target_properties(SP5 SYSAMPCI PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/simulation
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/simulation)
if(TARGET SP5_stdcall)
  set_target_properties(SP5_stdcall SYSAMPCI_stdcall PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/simulation_stdcall
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/simulation_stdcall)
endif()
if(TARGET enregistreur_sp5)
  set_target_properties(enregistreur_sp5 enregistreur_sysampci PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/enregistreur
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/enregistreur)
endif()
if(TARGET verifier_fenetre)
  set_target_properties(verifier_fenetre PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
# A stuck SP5.dll for the tests of the program's end: in a folder of its own.
if(TARGET unite_bloquee)
  set_target_properties(unite_bloquee PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bloquee
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bloquee)
endif()
if(TARGET bench_acquisition)
  set_target_properties(bench_acquisition PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
