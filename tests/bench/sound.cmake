# Analysing the corpus's MP3 sounds beside libmpg123 alone.
if(TARGET rwsound)
  rw_add_benchmark(bench_sound ${CMAKE_CURRENT_LIST_DIR}/bench_sound.cpp ${CMAKE_SOURCE_DIR}/tests/sound/SoundCorpus.cpp)
  target_include_directories(bench_sound PRIVATE "${CMAKE_SOURCE_DIR}/tests/sound")
  target_link_libraries(bench_sound PRIVATE rwsound rwtestcommon)
endif()
