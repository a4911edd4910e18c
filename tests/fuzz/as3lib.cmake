# Fuzz target of the ActionScript 3 library (ParseABC on DoABC bodies, bare ABC blocks
# and the DoABC tags of whole movies).
if(TARGET ostrelin_objects)
  rw_add_fuzzer(fuzz_parseabc ${CMAKE_CURRENT_LIST_DIR}/fuzz_parseabc.cpp)
  target_link_libraries(fuzz_parseabc PRIVATE ostrelin_objects ZLIB::ZLIB)
  target_include_directories(fuzz_parseabc PRIVATE "${CMAKE_SOURCE_DIR}/as3lib")
endif()
