# Test registration. Every test runs through Tests/Fixtures/run-test, which
# gives it a throwaway HOME, XDG folders and TMPDIR.
#
# Only a build with ORVANE_BUILD_TESTS looks for the test-only packages; in
# one without, the registration functions do nothing and test folders leave
# themselves out with orvane_skip_unless_testing().
if(ORVANE_BUILD_TESTS)
  enable_testing()
  include(GoogleTest)
  find_package(GTest REQUIRED)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
endif()

set(ORVANE_TEST_LAUNCHER "${CMAKE_SOURCE_DIR}/Tests/Fixtures/run-test")
set(ORVANE_FIXTURES_DIR "${CMAKE_SOURCE_DIR}/Tests/Fixtures")
set(ORVANE_TEST_BIN_DIR "${CMAKE_BINARY_DIR}/tests")

# orvane_skip_unless_testing(): the first line of a test folder's
# CMakeLists.txt, so its test programs and support libraries, which link the
# test-only packages, are left out of a build without tests.
macro(orvane_skip_unless_testing)
  if(NOT ORVANE_BUILD_TESTS)
    return()
  endif()
endmacro()

# orvane_add_gtest(<target> SOURCES <files...> LIBRARIES <libs...>)
# Builds a GoogleTest executable and registers each of its cases with CTest.
function(orvane_add_gtest target)
  orvane_skip_unless_testing()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;PROPERTIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}")
  target_compile_definitions(${target} PRIVATE
    ORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ORVANE_FIXTURES_DIR="${ORVANE_FIXTURES_DIR}"
    ORVANE_BUNDLE_DIR="${ORVANE_BUNDLE_DIR}")
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${ORVANE_TEST_BIN_DIR}"
    BUILD_WITH_INSTALL_RPATH OFF
    BUILD_RPATH "${ORVANE_BUNDLE_LIB}"
    CROSSCOMPILING_EMULATOR "${ORVANE_TEST_LAUNCHER}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30
    PROPERTIES ${ARG_PROPERTIES})
endfunction()

# orvane_add_test(NAME <name> COMMAND <command...> [ENVIRONMENT <VAR=value...>]
#                 [PROPERTIES <test properties...>]): any other test program.
function(orvane_add_test)
  orvane_skip_unless_testing()
  cmake_parse_arguments(ARG "" "NAME;WORKING_DIRECTORY" "COMMAND;PROPERTIES;ENVIRONMENT" ${ARGN})
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_test(NAME ${ARG_NAME} COMMAND "${ORVANE_TEST_LAUNCHER}" ${ARG_COMMAND}
    WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}")
  if(ARG_PROPERTIES)
    set_tests_properties(${ARG_NAME} PROPERTIES ${ARG_PROPERTIES})
  endif()
  if(ARG_ENVIRONMENT)
    set_property(TEST ${ARG_NAME} APPEND PROPERTY ENVIRONMENT ${ARG_ENVIRONMENT})
  endif()
endfunction()

# orvane_add_python_test(NAME <name> SCRIPT <file> [ARGS ...]): a Python
# unittest module run by Debian's interpreter (the one the engine uses).
function(orvane_add_python_test)
  orvane_skip_unless_testing()
  cmake_parse_arguments(ARG "" "NAME;SCRIPT" "ARGS;PROPERTIES;ENVIRONMENT" ${ARGN})
  get_filename_component(script "${ARG_SCRIPT}" ABSOLUTE)
  orvane_add_test(NAME ${ARG_NAME}
    COMMAND /usr/bin/python3 "${script}" ${ARG_ARGS}
    PROPERTIES ${ARG_PROPERTIES}
    ENVIRONMENT "ORVANE_BUNDLE_DIR=${ORVANE_BUNDLE_DIR}" ${ARG_ENVIRONMENT})
endfunction()
