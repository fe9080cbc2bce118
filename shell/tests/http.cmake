# The outbound-HTTP layer's own rules: how answer heads are read.
add_executable(tarvine_http_tests http_test.cpp)
target_link_libraries(tarvine_http_tests PRIVATE tarvine_http GTest::gtest_main)
gtest_discover_tests(tarvine_http_tests DISCOVERY_MODE PRE_TEST)
