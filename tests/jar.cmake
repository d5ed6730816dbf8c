# Jar assembly: the merge and the downloads it starts, against the test
# doubles of the screen and the downloads.
tansy_unit_test(jar_test SOURCES jar_test.cpp fakes/fake_ui.cpp fakes/fake_web.cpp
                UNITS jar tansy list mod)
gtest_discover_tests(jar_test)
