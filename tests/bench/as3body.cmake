# Benchmark of the ActionScript 3 method-body decompiler over large assembled bodies.
if(TARGET ostrelin_objects)
  rw_add_benchmark(bench_as3body ${CMAKE_CURRENT_LIST_DIR}/bench_as3body.cpp)
  target_link_libraries(bench_as3body PRIVATE ostrelin_objects)
endif()
