# The script that mends the web view's MPRIS seeks, run in JavaScriptCore without a display.
pkg_check_modules(TARVINE_MEDIA_TEST_JSC REQUIRED IMPORTED_TARGET javascriptcoregtk-4.1)

add_executable(tarvine_media_controls_tests media_seek_relay_test.cpp)
target_include_directories(tarvine_media_controls_tests PRIVATE "${PROJECT_SOURCE_DIR}/shell/src/platform/include")
target_link_libraries(tarvine_media_controls_tests PRIVATE tarvine_warnings
                                                           PkgConfig::TARVINE_MEDIA_TEST_JSC
                                                           GTest::gtest_main)
gtest_discover_tests(tarvine_media_controls_tests DISCOVERY_MODE PRE_TEST)
