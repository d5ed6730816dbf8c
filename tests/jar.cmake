# Jar assembly: the merge and the downloads it starts, against the test
# doubles of the screen and the downloads. Every status text passes through
# the test's own wrapper on its way to the double (--wrap), so a test can
# look at the files at the moment a step is shown; so does every rename.
tansy_unit_test(jar_test SOURCES jar_test.cpp fakes/fake_ui.cpp fakes/fake_web.cpp
                UNITS jar tansy list mod)
target_link_options(jar_test PRIVATE -Wl,--wrap=_Z6statusPKcz -Wl,--wrap=rename
                    -Wl,--wrap=unlink)
gtest_discover_tests(jar_test)

# The real program in a terminal: the operator's files and an earlier jar.
include(${CMAKE_CURRENT_SOURCE_DIR}/harness/harness.cmake)
tansy_python_test(NAME e2e_files SCRIPT e2e_files.py TIMEOUT 300)
