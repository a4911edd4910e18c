# The program's engine over models parsed from arbitrary bytes: character bounds of every
# symbol and the glyph texts of every font.
if(TARGET rwengine)
  rw_add_fuzzer(fuzz_engine_model ${CMAKE_CURRENT_LIST_DIR}/fuzz_engine_model.cpp)
  target_link_libraries(fuzz_engine_model PRIVATE rwengine)
endif()
