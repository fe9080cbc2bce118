# The service bridge: relay, token store, health monitor and downloads, against loopback servers
# the tests start themselves.
if(TARGET tarvine_bridge)
  add_executable(tarvine_bridge_tests
    bridge_relay_test.cpp
    bridge_types_test.cpp
    bridge_commands_test.cpp
    token_store_test.cpp
    health_monitor_test.cpp
    download_test.cpp
    offline_relay_test.cpp
  )
  target_include_directories(tarvine_bridge_tests PRIVATE .)
  target_link_libraries(tarvine_bridge_tests PRIVATE tarvine_bridge tarvine_test_server
                                                     GTest::gtest_main)
  gtest_discover_tests(tarvine_bridge_tests DISCOVERY_MODE PRE_TEST)
endif()
