# Helpers shared by every area of the project, so that each folder's CMakeLists.txt stays a few lines.

function(velmo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# velmo_add_area(<name> SOURCES ... [DEPS ...])
# One folder of src/ = one static library `velmo_<name>`, linked into the `app` shared library.
function(velmo_add_area name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(velmo_${name} STATIC ${ARG_SOURCES})
  target_include_directories(velmo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src/app ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(velmo_${name} PUBLIC ${ARG_DEPS})
  velmo_warnings(velmo_${name})
  set_property(GLOBAL APPEND PROPERTY VELMO_AREAS velmo_${name})
endfunction()

# velmo_add_test(<name> SOURCES ... LIBS ... [GUI] [SERVICE] [PROPERTIES <ctest properties of every test>])
# One executable per test file group; GUI tests run on the offscreen platform.
# SERVICE tests get VELMO_SERVICE_BIN pointing at the built velmo-notes-service.
function(velmo_add_test name)
  cmake_parse_arguments(ARG "GUI;SERVICE" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  velmo_warnings(${name})
  set(env "QT_QPA_PLATFORM=offscreen")
  if(ARG_SERVICE)
    add_dependencies(${name} velmo-notes-service)
    target_compile_definitions(${name} PRIVATE VELMO_SERVICE_BIN="$<TARGET_FILE:velmo-notes-service>")
  endif()
  # NO_PRETTY_VALUES: parameters that hold pointers would otherwise put addresses into test names.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()

# velmo_add_bench(<name> SOURCES ... LIBS ...)
# scripts/bench runs every bench_* executable; each prints lines "BENCH <name> <value> <unit>".
function(velmo_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  # Benchmarks share the tests' small support pieces (test doubles, the coroutine runner).
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS})
  velmo_warnings(bench_${name})
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench/bin)
endfunction()

# Adds every immediate subfolder of <dir> that has a CMakeLists.txt.
function(velmo_add_subfolders dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()
