# The player library: a movie read from memory, played and drawn.
if(TARGET reelplayer_objects)
  rw_add_fuzzer(fuzz_player ${CMAKE_CURRENT_LIST_DIR}/fuzz_player.cpp)
  target_link_libraries(fuzz_player PRIVATE reelplayer_objects brimcast_objects)
endif()
