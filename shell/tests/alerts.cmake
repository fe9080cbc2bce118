# The alert stream and notification tests: the line parser, the stream task against a loopback
# server, and desktop notifications against a stand-in notification service on a private session
# bus that the tests start and stop themselves (GLib's GTestDBus runs dbus-daemon), so they never
# reach a real desktop's notification service.
pkg_check_modules(TARVINE_ALERTS_TEST_GIO REQUIRED IMPORTED_TARGET gio-2.0)

add_executable(tarvine_alerts_tests
  sse_parser_test.cpp
  sse_stream_test.cpp
  notification_test.cpp
  support/sse_notification_service.cpp
)
target_include_directories(tarvine_alerts_tests PRIVATE .)
target_link_libraries(tarvine_alerts_tests PRIVATE tarvine_alerts tarvine_test_server
                                                PkgConfig::TARVINE_ALERTS_TEST_GIO GTest::gtest_main)
# The time-out only turns a hang into a failure; nothing here is meant to take long.
gtest_discover_tests(tarvine_alerts_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)
