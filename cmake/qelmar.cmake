# Shared build helpers.

function(qelmar_add_folder dir)
  if(QELMAR_ONLY)
    list(FIND QELMAR_ONLY ${dir} found)
    if(found EQUAL -1 AND NOT dir STREQUAL "framework" AND NOT dir STREQUAL "src/vstgui_port")
      return()
    endif()
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Warnings and sanitizers for our own targets.
function(qelmar_target_defaults target)
  # Includes are written from the source root ("eq/eq_engine.h").
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  if(NOT MSVC)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  endif()
  if(QELMAR_WINDOWS)
    target_compile_definitions(${target} PRIVATE __USE_MINGW_ANSI_STDIO=1 UNICODE _UNICODE NOMINMAX)
  endif()
endfunction()

if(QELMAR_SANITIZE AND NOT QELMAR_WINDOWS)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QELMAR_WINDOWS)
  add_link_options(-static-libgcc -static-libstdc++ -static)
endif()

macro(qelmar_add_googletest)
  set(QELMAR_GTEST_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${QELMAR_GTEST_DIR} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
  foreach(t gtest gtest_main gmock gmock_main)
    if(TARGET ${t} AND NOT TARGET GTest::${t})
      add_library(GTest::${t} ALIAS ${t})
    endif()
  endforeach()
  include(GoogleTest)
endmacro()

# qelmar_add_test(NAME src... LIBS lib...): a GoogleTest executable registered with CTest.
# Under the Windows build CTest runs it through the wine wrapper (CMAKE_CROSSCOMPILING_EMULATOR).
function(qelmar_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  qelmar_target_defaults(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

# qelmar_add_cpu_level_runs(TEST): TEST again with QELMAR_CPU_LEVEL at each narrower level, so the
# kernels a wider CPU never picks run too (on a CPU without a level the run repeats its own).
function(qelmar_add_cpu_level_runs name)
  get_test_property(${name} TIMEOUT timeout)
  foreach(level scalar avx avx2)
    add_test(NAME ${name}_cpu_${level} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name}_cpu_${level} PROPERTIES TIMEOUT ${timeout}
      ENVIRONMENT "QELMAR_CPU_LEVEL=${level}")
  endforeach()
endfunction()

# qelmar_add_benchmark(NAME src... LIBS lib...): a Google Benchmark program (native, by hand).
function(qelmar_add_benchmark name)
  if(NOT QELMAR_BENCHMARKS OR QELMAR_WINDOWS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main)
  qelmar_target_defaults(${name})
endfunction()

macro(qelmar_add_sdk)
  if(NOT QELMAR_SDK_DIR OR NOT EXISTS ${QELMAR_SDK_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "QELMAR_SDK_DIR must name the prepared SDK tree (run scripts/setup.sh)")
  endif()
  include(cmake/sdk.cmake)
endmacro()
