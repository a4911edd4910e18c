# Pictures and whole movies in one run: the picture codecs over the corpus's bitmap tags
# beside the bare decoders, and ParseSWF (every character decoded) beside zlib's inflate.
if(TARGET rwmedia AND TARGET rwtestcommon)
  rw_add_benchmark(bench_pictures ${CMAKE_CURRENT_LIST_DIR}/bench_pictures.cpp ${CMAKE_CURRENT_LIST_DIR}/parse_bench.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/bench_main.cpp)
  target_include_directories(bench_pictures PRIVATE "${CMAKE_SOURCE_DIR}/tests/media")
  target_link_libraries(bench_pictures PRIVATE rwmedia rwtestcommon Brimcast ZLIB::ZLIB)
endif()
