# Reading movies: both sets through ParseSWF beside zlib's inflate alone.
rw_add_benchmark(bench_parseswf ${CMAKE_CURRENT_LIST_DIR}/parse_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_main.cpp)
target_link_libraries(bench_parseswf PRIVATE Brimcast rwtestcommon ZLIB::ZLIB)

# Writing movies: both sets through BuildSWF (compressed) beside zlib's deflate alone.
rw_add_benchmark(bench_buildswf ${CMAKE_CURRENT_LIST_DIR}/build_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_main.cpp)
target_link_libraries(bench_buildswf PRIVATE Brimcast rwtestcommon ZLIB::ZLIB)

# Not a benchmark: digests of the reader's model and of BuildSWF's output for every movie of
# both sets, to compare before and after a change that must keep both as they are.
add_executable(model_digest ${CMAKE_CURRENT_LIST_DIR}/model_digest.cpp)
target_include_directories(model_digest PRIVATE "${CMAKE_SOURCE_DIR}/tests/common")
target_compile_definitions(model_digest PRIVATE RW_CORPUS_DIR="${RW_CORPUS_DIR}" RW_OUTPUT_DIR="${RW_OUTPUT_DIR}")
target_link_libraries(model_digest PRIVATE Brimcast rwtestcommon)
