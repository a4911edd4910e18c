# Pictures and whole movies in one run: the picture codecs over the corpus's bitmap tags
# beside the bare decoders, and ParseSWF (every character decoded, and with the bitmap tags
# left undecoded) beside zlib's inflate, with the peak memory of a parse. Linked with the
# library's objects: the undecoded parse swaps handlers of the library's own handler map.
if(TARGET rwmedia AND TARGET rwtestcommon)
  rw_add_benchmark(bench_pictures ${CMAKE_CURRENT_LIST_DIR}/bench_pictures.cpp ${CMAKE_CURRENT_LIST_DIR}/parse_bench.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/parse_pictures_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_main.cpp)
  target_include_directories(bench_pictures PRIVATE "${CMAKE_SOURCE_DIR}/tests/media" "${CMAKE_SOURCE_DIR}/movielib")
  target_link_libraries(bench_pictures PRIVATE brimcast_objects rwmedia rwtestcommon ZLIB::ZLIB)
endif()
