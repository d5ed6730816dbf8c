# The reader of fetched lists, the mod entries and the two list stages, over
# the test doubles of the screen and the downloads.
tansy_unit_test(list_test SOURCES list_test.cpp list_test_stages.cpp fakes/fake_ui.cpp
                fakes/fake_web.cpp UNITS list mod tansy
                DEFINES TANSY_CDN_HOST="${TANSY_CDN_HOST}" TANSY_BUCKET_HOST="${TANSY_BUCKET_HOST}"
                        TANSY_WEB_HOST="${TANSY_WEB_HOST}")
gtest_discover_tests(list_test TEST_PREFIX "list.")

# The same stages with a fatal report that is thrown, to look at what the run
# did before it.
tansy_unit_test(list_order_test SOURCES list_test_order.cpp fakes/fake_ui.cpp fakes/fake_web.cpp
                UNITS list mod
                DEFINES TANSY_CDN_HOST="${TANSY_CDN_HOST}" TANSY_BUCKET_HOST="${TANSY_BUCKET_HOST}"
                        TANSY_WEB_HOST="${TANSY_WEB_HOST}")
gtest_discover_tests(list_order_test TEST_PREFIX "list.")

# A short run of the reader's fuzz target (libFuzzer from clang), built apart
# in its own build directory. A longer run: tests/fuzz/run.sh DIR SECONDS.
find_program(TANSY_CLANGXX clang++)
if(TANSY_CLANGXX)
  add_test(NAME list_fuzz
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run.sh ${CMAKE_CURRENT_BINARY_DIR}/fuzz 30)
  set_tests_properties(list_fuzz PROPERTIES TIMEOUT 300 LABELS fuzz SKIP_RETURN_CODE 77)
endif()
