# The image and link-preview relays, end to end on loopback against origin servers started by the
# tests themselves.
add_executable(tarvine_image_relays_tests
  relay_test.cpp
  relay_pipe_test.cpp
  relay_keeping_test.cpp
  page_address_test.cpp
  audio_relay_test.cpp
  relay_fuzz_replay_test.cpp
  ${CMAKE_SOURCE_DIR}/shell/fuzz/relay_key_fuzz.cpp
  support/relay_client.cpp
)
target_include_directories(tarvine_image_relays_tests PRIVATE .)
target_link_libraries(tarvine_image_relays_tests PRIVATE tarvine_image_relays tarvine_test_bundle
                                                  tarvine_test_server GTest::gtest_main)
gtest_discover_tests(tarvine_image_relays_tests DISCOVERY_MODE PRE_TEST)

# Which build configurations let the image relay reach the service origin.
add_test(NAME relay_service_origin_by_configuration
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/support/relay_service_origin_test.cmake)
