tansy_unit_test(catalogue_test SOURCES catalogue_test.cpp fakes/fake_ui.cpp fakes/fake_web.cpp
                UNITS list mod tansy)
gtest_discover_tests(catalogue_test)

# Printed figures, not a test: build/tests/catalogue_bench
add_executable(catalogue_bench ${PROJECT_SOURCE_DIR}/bench/catalogue_bench.cpp
               ${PROJECT_SOURCE_DIR}/bench/bench_ui.cpp
               $<TARGET_OBJECTS:unit_list> $<TARGET_OBJECTS:unit_mod> $<TARGET_OBJECTS:unit_tansy>)
target_include_directories(catalogue_bench PRIVATE ${PROJECT_SOURCE_DIR}/src fakes)
target_link_libraries(catalogue_bench PRIVATE CURL::libcurl PkgConfig::LIBZIP
                      PkgConfig::YAMLCPP PkgConfig::NCURSES)
