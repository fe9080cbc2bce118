add_executable(tarvine_update_tests update_test.cpp)
target_include_directories(tarvine_update_tests PRIVATE .)
target_link_libraries(tarvine_update_tests PRIVATE tarvine_update tarvine_test_server
                                                   GTest::gtest_main)
gtest_discover_tests(tarvine_update_tests DISCOVERY_MODE PRE_TEST)
