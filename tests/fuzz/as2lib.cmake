# Fuzz target of the ActionScript 1/2 library (ReadAS, all kinds, versions 5..10).
if(TARGET quillon_objects)
  rw_add_fuzzer(fuzz_readas ${CMAKE_CURRENT_LIST_DIR}/fuzz_readas.cpp)
  target_link_libraries(fuzz_readas PRIVATE quillon_objects)
  target_include_directories(fuzz_readas PRIVATE "${CMAKE_SOURCE_DIR}/as2lib")
endif()
