# Benchmark of the ActionScript 3 library: classes and bytes per second over the DoABC
# blocks of the test corpus.
if(TARGET Ostrelin)
  rw_add_benchmark(bench_parseabc ${CMAKE_CURRENT_LIST_DIR}/bench_parseabc.cpp
                   ${CMAKE_SOURCE_DIR}/tests/common/CorpusWalk.cpp)
  target_link_libraries(bench_parseabc PRIVATE Ostrelin ZLIB::ZLIB)
  target_include_directories(bench_parseabc PRIVATE "${CMAKE_SOURCE_DIR}/as3lib" "${CMAKE_SOURCE_DIR}/tests/common")
endif()
