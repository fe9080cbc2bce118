# The alert stream tests: the line parser, and the stream task against a loopback server.
add_executable(tarvine_sse_tests
  sse_parser_test.cpp
  sse_stream_test.cpp
  support/sse_test_server.cpp
)
target_include_directories(tarvine_sse_tests PRIVATE .)
target_link_libraries(tarvine_sse_tests PRIVATE tarvine_sse Boost::headers Threads::Threads
                                                GTest::gtest_main)
# The time-out only turns a hang into a failure; nothing here is meant to take long.
gtest_discover_tests(tarvine_sse_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)
