# Fuzz target of the picture decoders.
if(TARGET rwmedia)
  rw_add_fuzzer(fuzz_pictures ${CMAKE_CURRENT_LIST_DIR}/fuzz_pictures.cpp)
  target_link_libraries(fuzz_pictures PRIVATE rwmedia)
endif()
