# The VST 3 SDK with VSTGUI, prepared by scripts/setup.sh.
set(SMTG_ENABLE_VST3_PLUGIN_EXAMPLES OFF CACHE BOOL "" FORCE)
# The validator is the Windows build's outside judge; the native build only needs VSTGUI.
set(SMTG_ENABLE_VST3_HOSTING_EXAMPLES ${QELMAR_WINDOWS} CACHE BOOL "" FORCE)
set(SMTG_ENABLE_VSTGUI_SUPPORT ON CACHE BOOL "" FORCE)
set(SMTG_CREATE_PLUGIN_LINK OFF CACHE BOOL "" FORCE)
set(SMTG_RUN_VST_VALIDATOR OFF CACHE BOOL "" FORCE)
set(SMTG_CREATE_MODULE_INFO ON CACHE BOOL "" FORCE)
set(SMTG_CREATE_BUNDLE_FOR_WINDOWS ON CACHE BOOL "" FORCE)
set(SMTG_VSTGUI_STANDALONE OFF CACHE BOOL "" FORCE)
set(SMTG_ADD_VSTGUI ON CACHE BOOL "" FORCE)
set(VSTGUI_STANDALONE OFF CACHE BOOL "" FORCE)
set(VSTGUI_STANDALONE_EXAMPLES OFF CACHE BOOL "" FORCE)
set(VSTGUI_TOOLS OFF CACHE BOOL "" FORCE)
set(VSTGUI_ENABLE_DEPRECATED_METHODS OFF CACHE BOOL "" FORCE)
set(SMTG_USE_STATIC_CRT OFF CACHE BOOL "" FORCE)
add_subdirectory(${QELMAR_SDK_DIR} ${CMAKE_BINARY_DIR}/_sdk EXCLUDE_FROM_ALL)
# The SDK's plug-in functions add the module entry (dllmain.cpp: InitDll, ExitDll) from here.
set(SDK_ROOT ${QELMAR_SDK_DIR})
set(public_sdk_SOURCE_DIR ${QELMAR_SDK_DIR}/public.sdk)

# VSTGUI's headers by their "vstgui/lib/..." paths for whatever links the library.
# and the definitions the library itself was built with (class layouts depend on them).
target_include_directories(vstgui PUBLIC ${QELMAR_SDK_DIR}/vstgui4)
target_compile_definitions(vstgui PUBLIC VSTGUI_ENABLE_DEPRECATED_METHODS=0
  $<$<CONFIG:Debug>:DEBUG VSTGUI_LIVE_EDITING> $<$<NOT:$<CONFIG:Debug>>:NDEBUG RELEASE>)

if(NOT QELMAR_WINDOWS)
  return()
endif()

# GCC ignores VSTGUI's #pragma comment(lib): name the system libraries. VSTGUI's Win32 task
# executor is ours (src/vstgui_port).
target_link_libraries(vstgui PUBLIC qelmar_vstgui_port opengl32 glu32 dwmapi d3d11 d2d1 dwrite
  windowscodecs shlwapi shell32 ole32 uuid imm32 comctl32 gdi32 user32)
target_link_libraries(vstgui_uidescription PUBLIC vstgui)

if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  message(FATAL_ERROR "The Windows build is Debug or Release (the SDK's bundle paths know no other)")
endif()
# Steinberg's validator judges every module in CTest: build it with everything.
add_custom_target(qelmar_validator ALL)
add_dependencies(qelmar_validator validator)

set(QELMAR_VST3_OUT ${CMAKE_BINARY_DIR}/VST3/${CMAKE_BUILD_TYPE})

# qelmar_add_plugin(TARGET SOURCES src... LIBS lib...): a VST 3 module bundle, validated in CTest.
function(qelmar_add_plugin target)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  smtg_add_vst3plugin(${target} ${P_SOURCES})
  # The SDK sets the bundle's binary folder per configuration type only (multi-config generators).
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${QELMAR_VST3_OUT}/${target}.vst3/Contents/x86_64-win)
  target_link_libraries(${target} PRIVATE qelmar_framework_plugin ${P_LIBS} qelmar_update sdk vstgui_support)
  qelmar_target_defaults(${target})
  add_test(NAME validate_${target} COMMAND validator ${QELMAR_VST3_OUT}/${target}.vst3)
  set_tests_properties(validate_${target} PROPERTIES TIMEOUT 300
    FAIL_REGULAR_EXPRESSION "\\[Failed\\]|[1-9][0-9]* tests failed")
  set_property(GLOBAL APPEND PROPERTY QELMAR_PLUGINS ${target})
endfunction()
