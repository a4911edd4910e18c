# The program's engine over models parsed from arbitrary bytes: character bounds of every
# symbol and the glyph texts of every font.
if(TARGET rwengine)
  rw_add_fuzzer(fuzz_engine_model ${CMAKE_CURRENT_LIST_DIR}/fuzz_engine_model.cpp)
  target_link_libraries(fuzz_engine_model PRIVATE rwengine)
endif()

# Export paths of arbitrary class, package, label and export names.
if(TARGET rwengine)
  rw_add_fuzzer(fuzz_export_names ${CMAKE_CURRENT_LIST_DIR}/fuzz_export_names.cpp)
  target_link_libraries(fuzz_export_names PRIVATE rwengine)
endif()
