# The API layer: relay, token store, health monitor and downloads, against loopback servers
# the tests start themselves.
if(TARGET tarvine_api)
  add_executable(tarvine_api_tests
    api_relay_test.cpp
    api_types_test.cpp
    api_commands_test.cpp
    token_store_test.cpp
    health_monitor_test.cpp
    download_test.cpp
    offline_relay_test.cpp
  )
  target_include_directories(tarvine_api_tests PRIVATE .)
  target_link_libraries(tarvine_api_tests PRIVATE tarvine_api tarvine_test_server
                                                     GTest::gtest_main)
  gtest_discover_tests(tarvine_api_tests DISCOVERY_MODE PRE_TEST)
endif()
