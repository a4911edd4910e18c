# The button, button-sound, edit-text and static-text codecs on raw tag bodies, written
# back and read again (the library's objects).
rw_add_fuzzer(fuzz_texts_buttons ${CMAKE_CURRENT_LIST_DIR}/fuzz_texts_buttons.cpp)
target_include_directories(fuzz_texts_buttons PRIVATE "${CMAKE_SOURCE_DIR}/movielib")
target_link_libraries(fuzz_texts_buttons PRIVATE brimcast_objects)
