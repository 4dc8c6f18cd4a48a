# crprint_add_test(<name> LABEL <layer> SOURCES <files...> [LIBRARIES <libs...>] [WIDGETS])
#
# Adds a GoogleTest executable and registers each of its cases with ctest,
# labelled with the layer. WIDGETS runs the cases on the offscreen platform.
include(GoogleTest)
find_package(GTest REQUIRED)

set(CRPRINT_TEST_LABELS platform uikit reportengine core translation forms mail
    execution designer autoprint catalogue app)

function(crprint_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "WIDGETS" "LABEL" "SOURCES;LIBRARIES")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "crprint_add_test(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_LABEL IN_LIST CRPRINT_TEST_LABELS)
    message(FATAL_ERROR "crprint_add_test(${name}): LABEL must be one of ${CRPRINT_TEST_LABELS}")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "crprint_add_test(${name}): SOURCES missing")
  endif()

  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE testsupport ${ARG_LIBRARIES} GTest::gtest GTest::gmock)

  set(env "CRPRINT_TEST_EXECUTABLE=${name}")
  if(ARG_WIDGETS)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    NO_PRETTY_VALUES
    PROPERTIES LABELS "${ARG_LABEL}" ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
