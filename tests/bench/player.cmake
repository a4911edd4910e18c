# The player drawing shape-heavy movies beside cairo alone.
if(TARGET reelplayer_objects)
  rw_add_benchmark(bench_player ${CMAKE_CURRENT_LIST_DIR}/bench_player.cpp)
  target_link_libraries(bench_player PRIVATE reelplayer_objects brimcast_objects rwtestcommon)
endif()

# The real-world ActionScript 1/2 movies played with their scripts (CORPUS_MEDIA).
if(TARGET reelplayer_objects AND TARGET rwtestcommon)
  rw_add_benchmark(bench_player_scripts ${CMAKE_CURRENT_LIST_DIR}/bench_player_scripts.cpp)
  target_link_libraries(bench_player_scripts PRIVATE reelplayer_objects brimcast_objects rwtestcommon)
endif()
