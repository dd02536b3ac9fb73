# Build helpers the plug-ins' editor folders share.

# qelmar_add_render_test(NAME SOURCES src... LIBS lib...): a test that draws views offscreen;
# the leak checker skips the font library's caches.
function(qelmar_add_render_test name)
  qelmar_add_test(${name} ${ARGN})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/framework/ui/tests/lsan.supp")
endfunction()

# qelmar_add_plugin_view(PREFIX DSP lib): an editor folder laid out as
#   PREFIX_view_model.cpp, PREFIX_view_logic.cpp, PREFIX_painters.cpp -> qelmar_PREFIX_view_paint (platform-neutral)
#   tests/PREFIX_painters_test.cpp, tests/PREFIX_view_logic_test.cpp -> PREFIX_view_tests
#   PREFIX_view.cpp (+ PREFIX_editor.cpp)        -> qelmar_PREFIX_view (VSTGUI, the editor)
#   tools/PREFIX_render.cpp, tools/PREFIX_demo_state.cpp -> qelmar_PREFIX_render (PNGs)
#   tests/PREFIX_view_render_test.cpp            -> PREFIX_view_render_tests
function(qelmar_add_plugin_view prefix)
  cmake_parse_arguments(V "" "DSP" "" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  set(paint qelmar_${prefix}_view_paint)
  add_library(${paint} STATIC ${dir}/${prefix}_view_model.cpp ${dir}/${prefix}_view_logic.cpp
    ${dir}/${prefix}_painters.cpp)
  target_include_directories(${paint} PUBLIC ${dir})
  target_link_libraries(${paint} PUBLIC qelmar_ui_presets ${V_DSP})
  qelmar_target_defaults(${paint})

  qelmar_add_test(${prefix}_view_tests
    SOURCES ${dir}/tests/${prefix}_painters_test.cpp ${dir}/tests/${prefix}_view_logic_test.cpp
    LIBS ${paint})
  target_include_directories(${prefix}_view_tests PRIVATE ${PROJECT_SOURCE_DIR}/framework/presets/tests
    ${PROJECT_SOURCE_DIR}/framework/ui/tests)

  if(NOT TARGET vstgui)
    return()
  endif()

  set(view qelmar_${prefix}_view)
  add_library(${view} STATIC ${dir}/${prefix}_view.cpp)
  target_link_libraries(${view} PUBLIC ${paint} qelmar_ui_vstgui)
  if(TARGET qelmar_editor)
    target_sources(${view} PRIVATE ${dir}/${prefix}_editor.cpp)
    target_link_libraries(${view} PUBLIC qelmar_editor)
  endif()
  qelmar_target_defaults(${view})

  if(TARGET qelmar_render)
    set(demo ${dir}/tools/${prefix}_demo_state.cpp)
    add_executable(qelmar_${prefix}_render ${dir}/tools/${prefix}_render.cpp ${demo})
    target_link_libraries(qelmar_${prefix}_render PRIVATE ${view} qelmar_render)
    qelmar_target_defaults(qelmar_${prefix}_render)
    qelmar_add_render_test(${prefix}_view_render_tests
      SOURCES ${dir}/tests/${prefix}_view_render_test.cpp ${demo}
      LIBS ${view} qelmar_render)
    target_include_directories(${prefix}_view_render_tests PRIVATE ${dir}/tools
      ${PROJECT_SOURCE_DIR}/framework/ui/tests)
  endif()
endfunction()
