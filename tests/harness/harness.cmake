# Registration of Python tests that use the mirror and the tmux driver.
# include() it from an area file; it may be included more than once.
include_guard(GLOBAL)

set(TANSY_TEST_TMP ${CMAKE_BINARY_DIR}/tests/tmp CACHE INTERNAL
    "Scratch directories of the Python tests and the cached test CA")
file(MAKE_DIRECTORY ${TANSY_TEST_TMP})

# tansy_python_test(NAME <name> SCRIPT <file under tests/> [ARGS ...]
#                   [TIMEOUT <seconds>] [LABELS ...])
# Runs the script with TANSY_BIN, PYTHONPATH (tests/harness) and TANSY_TEST_TMP
# set; labelled "e2e" unless LABELS are given.
function(tansy_python_test)
  cmake_parse_arguments(PT "" "NAME;SCRIPT;TIMEOUT" "ARGS;LABELS" ${ARGN})
  if(NOT PT_TIMEOUT)
    set(PT_TIMEOUT 180)
  endif()
  if(NOT PT_LABELS)
    set(PT_LABELS e2e)
  endif()
  add_test(NAME ${PT_NAME}
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/${PT_SCRIPT} ${PT_ARGS})
  set_tests_properties(${PT_NAME} PROPERTIES
    ENVIRONMENT "TANSY_BIN=$<TARGET_FILE:tansy>;PYTHONPATH=${PROJECT_SOURCE_DIR}/tests/harness;TANSY_TEST_TMP=${TANSY_TEST_TMP};PYTHONDONTWRITEBYTECODE=1;TANSY_CDN_HOST=${TANSY_CDN_HOST};TANSY_BUCKET_HOST=${TANSY_BUCKET_HOST};TANSY_WEB_HOST=${TANSY_WEB_HOST}"
    TIMEOUT ${PT_TIMEOUT}
    LABELS "${PT_LABELS}")
endfunction()
