# The heaps of the desktop program under a limit on the address space: a
# program on the dialog layer, run as a child process by a heap test.
if(QV_BUILD_UI AND TARGET qv_ui)
  add_executable(app_heaps_probe app_heaps_probe.cpp)
  target_link_libraries(app_heaps_probe PRIVATE qv_ui qv_system)
  target_include_directories(app_heaps_probe PRIVATE ${PROJECT_SOURCE_DIR})

  qv_test(test_app_heaps SOURCES test_app_heaps.cpp LIBS qv_system)
  target_compile_definitions(test_app_heaps PRIVATE QV_APP_HEAPS_PROBE="$<TARGET_FILE:app_heaps_probe>")
  add_dependencies(test_app_heaps app_heaps_probe)
endif()
