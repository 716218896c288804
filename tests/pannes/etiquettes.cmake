# Read by CTest after the discovered tests: the SP5 loops are also tsan tests.
foreach(essai IN LISTS test_boucle_pannes_TESTS)
  if(essai MATCHES "/SP5_")
    set_tests_properties("${essai}" PROPERTIES LABELS "pannes;tsan")
  endif()
endforeach()
