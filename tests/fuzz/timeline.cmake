# The timeline handlers over arbitrary tag streams, nested sprites included (the
# library's objects).
rw_add_fuzzer(fuzz_timeline ${CMAKE_CURRENT_LIST_DIR}/fuzz_timeline.cpp)
target_include_directories(fuzz_timeline PRIVATE "${CMAKE_SOURCE_DIR}/movielib" "${CMAKE_SOURCE_DIR}/platform")
target_link_libraries(fuzz_timeline PRIVATE brimcast_objects)
