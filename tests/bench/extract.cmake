# Extract All over the corpus: MB of output per second and the share of each kind, beside
# plain file writes of the same sizes.
if(TARGET rwengine AND TARGET rwtestcommon)
  rw_add_benchmark(bench_extract ${CMAKE_CURRENT_LIST_DIR}/bench_extract.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_main.cpp)
  target_include_directories(bench_extract PRIVATE "${CMAKE_SOURCE_DIR}/tests/app")
  target_link_libraries(bench_extract PRIVATE rwengine rwtestcommon Brimcast)
endif()
