# Runs the release check of cmake/DemoSettings.cmake on the -D settings it is given.
include(${SOURCE_DIR}/cmake/DemoSettings.cmake)
brisel_refuse_demo_settings_in_release()
message(STATUS "accepted")
