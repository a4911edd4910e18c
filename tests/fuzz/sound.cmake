# The sound media layer over arbitrary bytes: ADPCM and sound data, MPEG audio reading,
# WAV parsing, and the waveform graph.
if(TARGET rwsound)
  foreach(part IN ITEMS adpcm mpeg wav graph)
    rw_add_fuzzer(fuzz_sound_${part} ${CMAKE_CURRENT_LIST_DIR}/fuzz_sound_${part}.cpp)
    target_link_libraries(fuzz_sound_${part} PRIVATE rwsound)
  endforeach()
endif()
