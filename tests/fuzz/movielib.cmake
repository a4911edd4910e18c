# The movie reader over arbitrary bytes, through the shared library.
rw_add_fuzzer(fuzz_parseswf ${CMAKE_CURRENT_LIST_DIR}/fuzz_parseswf.cpp)
target_link_libraries(fuzz_parseswf PRIVATE Brimcast ${CMAKE_DL_LIBS})
# The harness pins the script library the movie library loads while parsing.
add_dependencies(fuzz_parseswf Quillon)

# The place-object, static-text and sprite codecs on raw tag bodies (the library's objects).
rw_add_fuzzer(fuzz_tagcodecs ${CMAKE_CURRENT_LIST_DIR}/fuzz_tagcodecs.cpp)
target_include_directories(fuzz_tagcodecs PRIVATE "${CMAKE_SOURCE_DIR}/movielib")
target_link_libraries(fuzz_tagcodecs PRIVATE brimcast_objects)

# The shape and morph-shape codecs and the path writers on raw tag bodies.
rw_add_fuzzer(fuzz_shapes ${CMAKE_CURRENT_LIST_DIR}/fuzz_shapes.cpp)
target_include_directories(fuzz_shapes PRIVATE "${CMAKE_SOURCE_DIR}/movielib")
target_link_libraries(fuzz_shapes PRIVATE brimcast_objects)

# The font codecs (DefineFont/2/3 with a font info) and the glyph SHAPE reader and writer.
rw_add_fuzzer(fuzz_fonts ${CMAKE_CURRENT_LIST_DIR}/fuzz_fonts.cpp)
target_include_directories(fuzz_fonts PRIVATE "${CMAKE_SOURCE_DIR}/movielib")
target_link_libraries(fuzz_fonts PRIVATE brimcast_objects)

# A fuzzed movie read, written again and the written movie read back.
rw_add_fuzzer(fuzz_build ${CMAKE_CURRENT_LIST_DIR}/fuzz_build.cpp)
target_link_libraries(fuzz_build PRIVATE Brimcast)
