# Benchmarks: programs built with the project and bench/run, which prints
# their figures beside zipmerge, curl and a plain copy. Only a small smoke run
# of the script is a test; it checks the merged jars against zipmerge's and
# the downloaded files against the served bytes.

# The merge alone, with the test doubles of the screen and the downloads and
# none of the libraries that the merge does not use.
add_executable(tansy_bench_merge ${PROJECT_SOURCE_DIR}/bench/merge.cpp
               $<TARGET_OBJECTS:unit_jar> $<TARGET_OBJECTS:unit_tansy>
               $<TARGET_OBJECTS:unit_list> $<TARGET_OBJECTS:unit_mod>
               fakes/fake_ui.cpp fakes/fake_web.cpp)
target_include_directories(tansy_bench_merge PRIVATE ${PROJECT_SOURCE_DIR}/src fakes)
target_compile_options(tansy_bench_merge PRIVATE ${TANSY_WARNINGS})
target_link_options(tansy_bench_merge PRIVATE -Wl,--as-needed)
target_link_libraries(tansy_bench_merge PRIVATE PkgConfig::LIBZIP PkgConfig::YAMLCPP)

# Downloads into files with the real screen and progress window.
add_executable(tansy_bench_fetch ${PROJECT_SOURCE_DIR}/bench/fetch.cpp)
target_compile_options(tansy_bench_fetch PRIVATE ${TANSY_WARNINGS})
target_link_libraries(tansy_bench_fetch PRIVATE tansycore)

# Wall time and peak memory of a command, measured from a small process.
add_executable(tansy_bench_rusage ${PROJECT_SOURCE_DIR}/bench/rusage.c)
target_compile_options(tansy_bench_rusage PRIVATE ${TANSY_WARNINGS})

add_test(NAME bench_smoke
         COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/bench/run --smoke
                 --bin $<TARGET_FILE_DIR:tansy_bench_merge>
                 --work ${CMAKE_CURRENT_BINARY_DIR}/bench-smoke)
set_tests_properties(bench_smoke PROPERTIES LABELS bench TIMEOUT 300 SKIP_RETURN_CODE 77)
