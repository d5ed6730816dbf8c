add_executable(records_test records_test.cpp $<TARGET_OBJECTS:unit_list>
               $<TARGET_OBJECTS:unit_mod> $<TARGET_OBJECTS:unit_tansy>
               fakes/fake_ui.cpp fakes/fake_web.cpp)
target_include_directories(records_test PRIVATE ${PROJECT_SOURCE_DIR}/src fakes)
target_link_libraries(records_test PRIVATE GTest::gtest GTest::gtest_main
                      CURL::libcurl PkgConfig::LIBZIP PkgConfig::YAMLCPP PkgConfig::NCURSES)
gtest_discover_tests(records_test)

add_executable(driver_test driver_test.cpp $<TARGET_OBJECTS:unit_tansy>
               fakes/fake_ui.cpp fakes/fake_web.cpp)
target_include_directories(driver_test PRIVATE ${PROJECT_SOURCE_DIR}/src fakes)
target_link_libraries(driver_test PRIVATE GTest::gmock GTest::gtest GTest::gtest_main)
gtest_discover_tests(driver_test)
