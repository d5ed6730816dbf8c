# The downloads against the local test mirror, with the real libcurl and the
# test double of the screen. The unit is built into the test itself, with the
# build's hosts and a stall limit of 2 s in place of the program's 60 s.
include(${CMAKE_CURRENT_SOURCE_DIR}/harness/harness.cmake)

tansy_unit_test(web_test SOURCES web_test.cpp ${PROJECT_SOURCE_DIR}/src/web.cpp
                fakes/fake_ui.cpp UNITS tansy
                DEFINES TANSY_PYTHON="${Python3_EXECUTABLE}"
                        TANSY_MIRROR_PY="${PROJECT_SOURCE_DIR}/tests/harness/mirror.py"
                        TANSY_CDN_HOST="${TANSY_CDN_HOST}" TANSY_BUCKET_HOST="${TANSY_BUCKET_HOST}"
                        TANSY_WEB_HOST="${TANSY_WEB_HOST}" TANSY_STALL_SECONDS=2)
gtest_discover_tests(web_test PROPERTIES
  ENVIRONMENT "TANSY_TEST_TMP=${TANSY_TEST_TMP}"
  LABELS web TIMEOUT 120)
