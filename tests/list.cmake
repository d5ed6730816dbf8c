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
gtest_discover_tests(list_test)
