# The sound media layer over arbitrary bytes: ADPCM and sound data, MPEG audio reading,
# WAV parsing, and the waveform graph.
if(TARGET rwsound)
  foreach(part IN ITEMS adpcm mpeg wav graph)
    rw_add_fuzzer(fuzz_sound_${part} ${CMAKE_CURRENT_LIST_DIR}/fuzz_sound_${part}.cpp)
    target_link_libraries(fuzz_sound_${part} PRIVATE rwsound)
  endforeach()
endif()

# The sound tags on raw bodies, into sound symbols and the mixer (the library's objects).
if(TARGET brimcast_objects)
  rw_add_fuzzer(fuzz_sound_tags ${CMAKE_CURRENT_LIST_DIR}/fuzz_sound_tags.cpp)
  target_include_directories(fuzz_sound_tags PRIVATE "${CMAKE_SOURCE_DIR}/movielib")
  target_link_libraries(fuzz_sound_tags PRIVATE brimcast_objects)
endif()
