# Corpus-wide tests of libQuillon.so through its exported functions (dlopen, as callers do).
file(GLOB QUILLON_CORPUS_TESTS CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/corpus_*.cpp")
if(QUILLON_CORPUS_TESTS AND TARGET rwtestcommon)
  rw_add_gtest(quillon_corpus_tests ${QUILLON_CORPUS_TESTS})
  target_link_libraries(quillon_corpus_tests PRIVATE rwtestcommon ${CMAKE_DL_LIBS})
  target_include_directories(quillon_corpus_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}" "${CMAKE_SOURCE_DIR}/as2lib")
  if(TARGET Quillon)
    add_dependencies(quillon_corpus_tests Quillon)
  endif()
endif()

# Review fixtures: worked examples and real-movie shapes decompiled from hand-built records
# (linked against the library's object files, like the unit tests beside them).
file(GLOB QUILLON_REVIEW_TESTS CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/review_*.cpp")
if(QUILLON_REVIEW_TESTS AND TARGET quillon_objects)
  rw_add_gtest(quillon_review_tests ${QUILLON_REVIEW_TESTS})
  target_link_libraries(quillon_review_tests PRIVATE quillon_objects)
  target_include_directories(quillon_review_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
endif()
