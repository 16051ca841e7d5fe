# rollagram_library(NAME SOURCES ... DEPENDS ...)
#   One static library per source folder: rollagram_<NAME>, includes rooted at src/.
function(rollagram_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(rollagram_${name} STATIC ${ARG_SOURCES})
  target_include_directories(rollagram_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(rollagram_${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# rollagram_test(NAME LABEL unit|x11|e2e SOURCES ... DEPENDS ...)
#   One GoogleTest program; each test case becomes a CTest test carrying LABEL.
function(rollagram_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} rollagram_test_support GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ROLLAGRAM_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;LC_ALL=C.UTF-8;LANGUAGE=")
endfunction()
