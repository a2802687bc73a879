# Test programs: one per folder under tests/ (tests/common holds shared
# helpers). Natively GoogleTest comes from the system; cross builds compile
# it from /usr/src/googletest with the cross compiler.
if(CMAKE_CROSSCOMPILING)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(KAZ_GTEST gtest)
else()
  find_package(GTest REQUIRED)
  set(KAZ_GTEST GTest::gtest)
endif()

file(GLOB KAZ_TEST_COMMON CONFIGURE_DEPENDS tests/common/*.cpp)
add_library(kaztestcommon STATIC ${KAZ_TEST_COMMON} tests/common/test_main.cpp)
target_include_directories(kaztestcommon PUBLIC tests src tools)
target_link_libraries(kaztestcommon PUBLIC kazsupport ${KAZ_GTEST})

# Each test program links the layer it tests and nothing above it, so a
# test build also shows that a layer links without the layers on top. Every
# folder names its layers here; a folder without an entry stops the
# configuration rather than silently linking everything.
set(KAZ_TEST_LAYERS_platform kazplatform)
set(KAZ_TEST_LAYERS_support kazsupport)
set(KAZ_TEST_LAYERS_files kazsupport)
set(KAZ_TEST_LAYERS_crypt kazwriter kazarchive)
set(KAZ_TEST_LAYERS_decode kazwriter kazdecode)
set(KAZ_TEST_LAYERS_codec kazwriter kazdecode)
set(KAZ_TEST_LAYERS_filtervm kazwriter kazdecode)
set(KAZ_TEST_LAYERS_ppm kazwriter kazdecode)
set(KAZ_TEST_LAYERS_archive kazwriter kazarchive)
set(KAZ_TEST_LAYERS_extract kazwriter kazextract)
set(KAZ_TEST_LAYERS_front_end kazui)
set(KAZ_TEST_LAYERS_kaz kazcommands)
set(KAZ_TEST_LAYERS_pe kazwriter)
set(KAZ_TEST_LAYERS_app kazwriter kazapp)
# The Windows dialogs' parts that can be called directly (the HTML pane's
# site, the dialog localization): Windows builds only.
set(KAZ_TEST_LAYERS_win_ui kazui)
set(KAZ_TEST_WINDOWS_ONLY win_ui)
# The fuzz targets' entry points, replayed on their seeds and findings.
set(KAZ_TEST_LAYERS_fuzz kazapp)
# Sources a folder borrows from another: the encoder's round trips are
# checked by the decoder tests' reference decoder.
set(KAZ_TEST_SOURCES_codec ${CMAKE_SOURCE_DIR}/tests/decode/reference_decoder.cpp)

file(GLOB KAZ_TEST_DIRS LIST_DIRECTORIES true tests/*)
set(KAZ_TEST_PROGRAMS "")
foreach(dir ${KAZ_TEST_DIRS})
  get_filename_component(group ${dir} NAME)
  if(NOT IS_DIRECTORY ${dir} OR group STREQUAL "common" OR group STREQUAL "e2e" OR group STREQUAL "data"
     OR group STREQUAL "gui" OR (group STREQUAL "fuzz" AND CMAKE_CROSSCOMPILING))
    continue()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources OR (NOT WIN32 AND group IN_LIST KAZ_TEST_WINDOWS_ONLY))
    continue()
  endif()
  if(NOT DEFINED KAZ_TEST_LAYERS_${group})
    message(FATAL_ERROR "tests/${group}: no KAZ_TEST_LAYERS_${group} in cmake/tests.cmake; name the layers it tests")
  endif()
  add_executable(${group}_tests ${sources} ${KAZ_TEST_SOURCES_${group}})
  target_link_libraries(${group}_tests PRIVATE kaztestcommon ${KAZ_TEST_LAYERS_${group}})
  # For tests that read the sources (the translations in lang/ against the
  # module's texts).
  target_compile_definitions(${group}_tests PRIVATE KAZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${group}_tests COMMAND ${group}_tests)
  list(APPEND KAZ_TEST_PROGRAMS ${group}_tests)
endforeach()
if(TARGET fuzz_tests)
  target_compile_definitions(fuzz_tests PRIVATE KAZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_include_directories(fuzz_tests PRIVATE fuzz)
endif()
# The list the test script runs.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-programs.txt CONTENT "$<JOIN:${KAZ_TEST_PROGRAMS},\n>\n")
enable_testing()
