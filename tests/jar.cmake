# Jar assembly: the merge and the downloads it starts, against the test
# doubles of the screen and the downloads.
add_executable(jar_test jar_test.cpp $<TARGET_OBJECTS:unit_jar>
               $<TARGET_OBJECTS:unit_tansy> $<TARGET_OBJECTS:unit_list>
               $<TARGET_OBJECTS:unit_mod> fakes/fake_ui.cpp fakes/fake_web.cpp)
target_include_directories(jar_test PRIVATE ${PROJECT_SOURCE_DIR}/src fakes)
target_compile_options(jar_test PRIVATE ${TANSY_WARNINGS})
target_link_libraries(jar_test PRIVATE GTest::gtest GTest::gtest_main
                      CURL::libcurl PkgConfig::LIBZIP PkgConfig::YAMLCPP PkgConfig::NCURSES)
gtest_discover_tests(jar_test)
