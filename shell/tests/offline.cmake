# The offline store: kept answers, eviction, the queue of offline changes and its replay, on
# SQLite files in temporary directories.
if(TARGET tarvine_offline)
  add_executable(tarvine_offline_tests offline_store_test.cpp offline_replay_test.cpp)
  target_include_directories(tarvine_offline_tests PRIVATE .)
  target_link_libraries(tarvine_offline_tests PRIVATE tarvine_offline GTest::gtest_main)
  gtest_discover_tests(tarvine_offline_tests DISCOVERY_MODE PRE_TEST)
endif()
