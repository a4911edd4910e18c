# Picture decoding: the picture codecs over the corpus's bitmap tags beside the bare decoders.
if(TARGET rwmedia AND TARGET rwtestcommon)
  rw_add_benchmark(bench_pictures ${CMAKE_CURRENT_LIST_DIR}/bench_pictures.cpp)
  target_include_directories(bench_pictures PRIVATE "${CMAKE_SOURCE_DIR}/tests/media")
  target_link_libraries(bench_pictures PRIVATE rwmedia rwtestcommon)
endif()
