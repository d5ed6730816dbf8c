# The console user interface: the screen logic without a terminal, and a
# small program that runs the real screen for the tmux tests.
add_executable(ui_test ui_test.cpp $<TARGET_OBJECTS:unit_ui_curses> $<TARGET_OBJECTS:unit_tansy>)
target_compile_options(ui_test PRIVATE ${TANSY_WARNINGS})
target_include_directories(ui_test PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ui_test PRIVATE GTest::gtest GTest::gtest_main PkgConfig::NCURSES)
gtest_discover_tests(ui_test)

# The screens on a real terminal, one scenario per run (tests/e2e_ui.py).
add_executable(ui_driver ui_driver.cpp)
target_compile_options(ui_driver PRIVATE ${TANSY_WARNINGS})
target_link_libraries(ui_driver PRIVATE tansycore)

# The real program on a real terminal: character sets, ended input, resizes.
include(${CMAKE_CURRENT_SOURCE_DIR}/harness/harness.cmake)
tansy_python_test(NAME e2e_terminal SCRIPT e2e_terminal.py TIMEOUT 300)
