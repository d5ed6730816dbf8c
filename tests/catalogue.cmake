add_executable(catalogue_test catalogue_test.cpp $<TARGET_OBJECTS:unit_list>
               $<TARGET_OBJECTS:unit_mod> $<TARGET_OBJECTS:unit_tansy>
               fakes/fake_ui.cpp fakes/fake_web.cpp)
target_include_directories(catalogue_test PRIVATE ${PROJECT_SOURCE_DIR}/src fakes)
target_link_libraries(catalogue_test PRIVATE GTest::gtest GTest::gtest_main
                      CURL::libcurl PkgConfig::LIBZIP PkgConfig::YAMLCPP PkgConfig::NCURSES)
gtest_discover_tests(catalogue_test)

# Printed figures, not a test: build/tests/catalogue_bench
add_executable(catalogue_bench ${PROJECT_SOURCE_DIR}/bench/catalogue_bench.cpp
               ${PROJECT_SOURCE_DIR}/bench/bench_ui.cpp
               $<TARGET_OBJECTS:unit_list> $<TARGET_OBJECTS:unit_mod> $<TARGET_OBJECTS:unit_tansy>)
target_include_directories(catalogue_bench PRIVATE ${PROJECT_SOURCE_DIR}/src fakes)
target_link_libraries(catalogue_bench PRIVATE CURL::libcurl PkgConfig::LIBZIP
                      PkgConfig::YAMLCPP PkgConfig::NCURSES)
