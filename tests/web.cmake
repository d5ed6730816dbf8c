# The downloads against the local test mirror, with the real libcurl and the
# test double of the screen.
include(${CMAKE_CURRENT_SOURCE_DIR}/harness/harness.cmake)

add_executable(web_test web_test.cpp $<TARGET_OBJECTS:unit_web> $<TARGET_OBJECTS:unit_tansy>
               fakes/fake_ui.cpp)
target_include_directories(web_test PRIVATE ${PROJECT_SOURCE_DIR}/src fakes)
target_compile_options(web_test PRIVATE ${TANSY_WARNINGS})
target_compile_definitions(web_test PRIVATE
  TANSY_PYTHON="${Python3_EXECUTABLE}"
  TANSY_MIRROR_PY="${PROJECT_SOURCE_DIR}/tests/harness/mirror.py")
target_link_libraries(web_test PRIVATE GTest::gmock GTest::gtest GTest::gtest_main
                      CURL::libcurl PkgConfig::LIBZIP PkgConfig::YAMLCPP PkgConfig::NCURSES)
gtest_discover_tests(web_test PROPERTIES
  ENVIRONMENT "TANSY_TEST_TMP=${TANSY_TEST_TMP}"
  LABELS web TIMEOUT 120)
