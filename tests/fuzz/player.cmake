# The player library: a movie read from memory, played and drawn.
if(TARGET reelplayer_objects)
  # Scripts draw texts now: fontconfig's own leak at its first use is not the player's.
  rw_add_fuzzer(fuzz_player ${CMAKE_CURRENT_LIST_DIR}/fuzz_player.cpp
                ${CMAKE_SOURCE_DIR}/tests/fonts/lsan_suppressions.cpp)
  target_link_libraries(fuzz_player PRIVATE reelplayer_objects brimcast_objects)
endif()
