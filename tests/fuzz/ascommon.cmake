# Fuzz target of the shared source formatter.
if(TARGET ascommon)
  rw_add_fuzzer(fuzz_format ${CMAKE_CURRENT_LIST_DIR}/fuzz_format.cpp)
  target_link_libraries(fuzz_format PRIVATE ascommon)
endif()
