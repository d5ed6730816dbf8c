# The downloads against the local test mirror, with the real libcurl and the
# test double of the screen.
include(${CMAKE_CURRENT_SOURCE_DIR}/harness/harness.cmake)

tansy_unit_test(web_test SOURCES web_test.cpp fakes/fake_ui.cpp UNITS web tansy
                DEFINES TANSY_PYTHON="${Python3_EXECUTABLE}"
                        TANSY_MIRROR_PY="${PROJECT_SOURCE_DIR}/tests/harness/mirror.py")
gtest_discover_tests(web_test PROPERTIES
  ENVIRONMENT "TANSY_TEST_TMP=${TANSY_TEST_TMP}"
  LABELS web TIMEOUT 120)
