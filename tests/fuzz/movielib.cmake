# The movie reader over arbitrary bytes.
if(TARGET Brimcast)
  rw_add_fuzzer(fuzz_parseswf ${CMAKE_CURRENT_LIST_DIR}/fuzz_parseswf.cpp)
  target_include_directories(fuzz_parseswf PRIVATE "${CMAKE_SOURCE_DIR}/include")
  target_link_libraries(fuzz_parseswf PRIVATE Brimcast)
endif()

# The place-object, static-text and sprite decoders on raw tag bodies.
if(TARGET Brimcast)
  rw_add_fuzzer(fuzz_tagcodecs ${CMAKE_CURRENT_LIST_DIR}/fuzz_tagcodecs.cpp)
  target_include_directories(fuzz_tagcodecs PRIVATE "${CMAKE_SOURCE_DIR}/include" "${CMAKE_SOURCE_DIR}/movielib")
  target_link_libraries(fuzz_tagcodecs PRIVATE Brimcast)
endif()
if(TARGET fuzz_parseswf)
  target_link_libraries(fuzz_parseswf PRIVATE ${CMAKE_DL_LIBS})
  # The harness pins the script library the movie library loads while parsing.
  if(TARGET Quillon)
    add_dependencies(fuzz_parseswf Quillon)
  endif()
endif()
