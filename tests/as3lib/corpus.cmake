# Corpus-wide tests of libOstrelin.so through its exported functions (dlopen, as callers do).
file(GLOB OSTRELIN_CORPUS_TESTS CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/corpus_*.cpp")
if(OSTRELIN_CORPUS_TESTS AND TARGET rwtestcommon)
  rw_add_gtest(ostrelin_corpus_tests ${OSTRELIN_CORPUS_TESTS})
  target_link_libraries(ostrelin_corpus_tests PRIVATE rwtestcommon ${CMAKE_DL_LIBS})
  target_include_directories(ostrelin_corpus_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}"
                             "${CMAKE_SOURCE_DIR}/tests/as2lib" "${CMAKE_SOURCE_DIR}/as3lib")
  if(TARGET Ostrelin)
    add_dependencies(ostrelin_corpus_tests Ostrelin)
  endif()
endif()
