# Corpus-wide tests of libOstrelin.so through its exported functions (dlopen, as callers do).
if(TARGET rwtestcommon)
  rw_add_gtest(ostrelin_corpus_tests corpus_test.cpp)
  target_link_libraries(ostrelin_corpus_tests PRIVATE rwtestcommon ${CMAKE_DL_LIBS})
  target_include_directories(ostrelin_corpus_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}" "${CMAKE_SOURCE_DIR}/as3lib")
  add_dependencies(ostrelin_corpus_tests Ostrelin)
endif()
