# The scripted loopback server the other tests use as their remote end, checked on its own.
add_executable(tarvine_test_server_tests test_server_test.cpp support/relay_client.cpp)
target_link_libraries(tarvine_test_server_tests PRIVATE tarvine_test_server GTest::gtest_main)
gtest_discover_tests(tarvine_test_server_tests DISCOVERY_MODE PRE_TEST)
