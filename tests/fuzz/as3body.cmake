# Fuzz target of the ActionScript 3 method-body decompiler: arbitrary code bytes as
# method bodies of an assembled block, through ParseABC.
if(TARGET ostrelin_objects)
  rw_add_fuzzer(fuzz_as3body ${CMAKE_CURRENT_LIST_DIR}/fuzz_as3body.cpp)
  target_link_libraries(fuzz_as3body PRIVATE ostrelin_objects)
  target_include_directories(fuzz_as3body PRIVATE "${CMAKE_SOURCE_DIR}/as3lib")
endif()
