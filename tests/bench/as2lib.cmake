# Benchmark of the ActionScript 1/2 library: decompiled bytes per second over the
# action blocks of the test corpus.
if(TARGET Quillon)
  rw_add_benchmark(bench_readas ${CMAKE_CURRENT_LIST_DIR}/bench_readas.cpp
                   ${CMAKE_SOURCE_DIR}/tests/common/CorpusWalk.cpp)
  target_link_libraries(bench_readas PRIVATE Quillon ZLIB::ZLIB)
  target_include_directories(bench_readas PRIVATE "${CMAKE_SOURCE_DIR}/as2lib" "${CMAKE_SOURCE_DIR}/tests/common")
endif()
