# Reading offline ahead of time: what the keeper selects, how it keeps it (against a scripted
# service and a real store in a temporary directory), this computer's settings and the limit.
if(TARGET tarvine_keeping)
  add_executable(tarvine_keeping_tests keep_selection_test.cpp keeper_test.cpp
                                       keeping_settings_test.cpp audio_keeping_test.cpp)
  target_include_directories(tarvine_keeping_tests PRIVATE .)
  target_link_libraries(tarvine_keeping_tests PRIVATE tarvine_keeping tarvine_image_relays
                                                      tarvine_test_server GTest::gtest_main)
  gtest_discover_tests(tarvine_keeping_tests DISCOVERY_MODE PRE_TEST)
endif()
