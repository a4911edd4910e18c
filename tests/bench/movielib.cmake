# Reading movies: the corpus through ParseSWF beside zlib's inflate alone.
rw_add_benchmark(bench_parseswf ${CMAKE_CURRENT_LIST_DIR}/parse_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_main.cpp)
target_link_libraries(bench_parseswf PRIVATE Brimcast ZLIB::ZLIB)

# Writing movies: the corpus through BuildSWF (compressed) beside zlib's deflate alone.
rw_add_benchmark(bench_buildswf ${CMAKE_CURRENT_LIST_DIR}/build_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_main.cpp)
target_link_libraries(bench_buildswf PRIVATE Brimcast ZLIB::ZLIB)
