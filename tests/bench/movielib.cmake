# Reading movies: both sets through ParseSWF beside zlib's inflate alone.
rw_add_benchmark(bench_parseswf ${CMAKE_CURRENT_LIST_DIR}/parse_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_main.cpp)
target_link_libraries(bench_parseswf PRIVATE Brimcast rwtestcommon ZLIB::ZLIB)

# Writing movies: both sets through BuildSWF (compressed) beside zlib's deflate alone.
rw_add_benchmark(bench_buildswf ${CMAKE_CURRENT_LIST_DIR}/build_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_main.cpp)
target_link_libraries(bench_buildswf PRIVATE Brimcast rwtestcommon ZLIB::ZLIB)
