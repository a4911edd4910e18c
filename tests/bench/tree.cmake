# Filling the resource tree of a movie with 10,000 nodes: the node model alone, the pane
# (model and wx tree) and a bare wxTreeCtrl taking the same items, which sets the floor.
# The wx runs need a display: xvfb-run -a bin/bench_tree (they are left out without one).
if(TARGET rwbrowser)
  rw_add_benchmark(bench_tree ${CMAKE_CURRENT_LIST_DIR}/bench_tree.cpp)
  target_link_libraries(bench_tree PRIVATE rwbrowser)
endif()
