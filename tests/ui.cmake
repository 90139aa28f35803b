# Tests of the dialog layer and the desktop program. They run headless and
# drive the dialogs through real key and mouse events.
if(QV_BUILD_UI AND TARGET qv_ui)
  find_package(Qt6 REQUIRED COMPONENTS Test)

  # FILTER leaves out tests that only other tests run, in processes of their own.
  function(qv_ui_test name)
    cmake_parse_arguments(T "" "FILTER" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES} test_ui_support.cpp)
    target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test GTest::gtest)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    set(filter "*")
    if(T_FILTER)
      set(filter "${T_FILTER}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${filter}"
      PROPERTIES LABELS ui ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
  endfunction()

  # The layer alone, with resources of its own.
  qv_ui_test(test_ui_framework SOURCES test_ui_framework.cpp test_ui_font.cpp LIBS qv_ui
    FILTER "-ChineseFontProbe.*")
  # The program's dialogs and application object.
  if(TARGET qv_app)
    qv_ui_test(test_ui_app SOURCES test_ui_dialogs.cpp test_ui_main_dialog.cpp test_ui_desktop.cpp LIBS qv_app)
    # The crawl commands, with real crawls against local servers.
    if(TARGET qv_test_http_server)
      qv_ui_test(test_ui_crawl_commands SOURCES test_ui_crawl_commands.cpp LIBS qv_app qv_test_http_server)
    endif()
    # The dialogs under a window manager: each test runs on a private Xvfb with
    # openbox (scripts/with-openbox.sh), and once more under each of icewm with
    # its taskbar, xfwm4, metacity and fluxbox (tests named icewm/...,
    # xfwm4/..., scripts/with-<name>.sh), driven by X requests and input.
    find_package(X11 REQUIRED)
    if(NOT TARGET X11::Xtst)
      message(FATAL_ERROR "The window-manager tests need libXtst (Debian: libxtst-dev)")
    endif()
    add_library(test_ui_wm_objects OBJECT test_ui_wm.cpp support/DesktopClient.cpp test_ui_support.cpp)
    target_link_libraries(test_ui_wm_objects PUBLIC qv_app X11::X11 X11::Xtst Qt6::Test GTest::gtest)
    target_include_directories(test_ui_wm_objects PUBLIC ${PROJECT_SOURCE_DIR})
    foreach(wm openbox icewm xfwm4 metacity fluxbox)
      set(name test_ui_wm)
      set(prefix "")
      if(NOT wm STREQUAL "openbox")
        set(name test_ui_wm_${wm})
        set(prefix "${wm}/")
      endif()
      add_executable(${name} $<TARGET_OBJECTS:test_ui_wm_objects>)
      target_link_libraries(${name} PRIVATE test_ui_wm_objects)
      set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/with-${wm}.sh)
      # The managers added last carry "wm-more" too: their cases are not yet
      # steady on a loaded machine, and scripts/test.sh runs them apart.
      set(labels wm)
      set(timeout 600)
      if(wm MATCHES "^(xfwm4|metacity|fluxbox)$")
        set(labels wm-more)
        set(timeout 300)
      endif()
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${prefix}" PROPERTIES LABELS ${labels} TIMEOUT ${timeout}
        ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan-x11.supp")
    endforeach()
    # With no window manager at all (scripts/with-no-wm.sh).
    add_executable(test_ui_wm_none test_ui_wm_none.cpp support/DesktopClient.cpp test_ui_support.cpp)
    target_link_libraries(test_ui_wm_none PRIVATE qv_app X11::X11 X11::Xtst Qt6::Test GTest::gtest)
    target_include_directories(test_ui_wm_none PRIVATE ${PROJECT_SOURCE_DIR})
    set_target_properties(test_ui_wm_none PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/with-no-wm.sh)
    gtest_discover_tests(test_ui_wm_none DISCOVERY_TIMEOUT 60 PROPERTIES LABELS wm TIMEOUT 600
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan-x11.supp")
    if(TARGET quorvex)
      add_dependencies(test_ui_app quorvex)
      target_compile_definitions(test_ui_app PRIVATE QV_QUORVEX_EXE="$<TARGET_FILE:quorvex>")
    endif()
  endif()
endif()
