tansy_unit_test(records_test SOURCES records_test.cpp fakes/fake_ui.cpp fakes/fake_web.cpp
                UNITS list mod tansy)
gtest_discover_tests(records_test)

tansy_unit_test(driver_test SOURCES driver_test.cpp fakes/fake_ui.cpp fakes/fake_web.cpp
                UNITS tansy)
gtest_discover_tests(driver_test)
