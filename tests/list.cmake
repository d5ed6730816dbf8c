# The reader of fetched lists, the mod entries and the two list stages, over
# the test doubles of the screen and the downloads.
add_executable(list_test list_test.cpp list_test_stages.cpp
               $<TARGET_OBJECTS:unit_list> $<TARGET_OBJECTS:unit_mod>
               $<TARGET_OBJECTS:unit_tansy> fakes/fake_ui.cpp fakes/fake_web.cpp)
target_include_directories(list_test PRIVATE ${PROJECT_SOURCE_DIR}/src fakes)
target_compile_options(list_test PRIVATE -Wall -Wextra)
target_compile_definitions(list_test PRIVATE
  TANSY_CDN_HOST="${TANSY_CDN_HOST}"
  TANSY_BUCKET_HOST="${TANSY_BUCKET_HOST}"
  TANSY_WEB_HOST="${TANSY_WEB_HOST}")
target_link_libraries(list_test PRIVATE GTest::gtest GTest::gtest_main
                      CURL::libcurl PkgConfig::LIBZIP PkgConfig::YAMLCPP PkgConfig::NCURSES)
gtest_discover_tests(list_test TEST_PREFIX "list.")

# The same stages with a fatal report that is thrown, to look at what the run
# did before it.
add_executable(list_order_test list_test_order.cpp
               $<TARGET_OBJECTS:unit_list> $<TARGET_OBJECTS:unit_mod>
               fakes/fake_ui.cpp fakes/fake_web.cpp)
target_include_directories(list_order_test PRIVATE ${PROJECT_SOURCE_DIR}/src fakes)
target_compile_options(list_order_test PRIVATE -Wall -Wextra)
target_compile_definitions(list_order_test PRIVATE
  TANSY_CDN_HOST="${TANSY_CDN_HOST}"
  TANSY_BUCKET_HOST="${TANSY_BUCKET_HOST}"
  TANSY_WEB_HOST="${TANSY_WEB_HOST}")
target_link_libraries(list_order_test PRIVATE GTest::gtest GTest::gtest_main
                      CURL::libcurl PkgConfig::LIBZIP PkgConfig::YAMLCPP PkgConfig::NCURSES)
gtest_discover_tests(list_order_test TEST_PREFIX "list.")

# A short run of the reader's fuzz target (libFuzzer from clang), built apart
# in its own build directory. A longer run: tests/fuzz/run.sh DIR SECONDS.
find_program(TANSY_CLANGXX clang++)
if(TANSY_CLANGXX)
  add_test(NAME list_fuzz
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run.sh ${CMAKE_CURRENT_BINARY_DIR}/fuzz 30)
  set_tests_properties(list_fuzz PROPERTIES TIMEOUT 300 LABELS fuzz SKIP_RETURN_CODE 77)
endif()
