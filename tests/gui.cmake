# Suites that need an X server. They share one display, so the ones that
# move the real pointer or type real keys hold the "xinput" lock.
add_library(zarvelguifixture STATIC guifixture.cpp testpictures.cpp commands.cpp)
target_include_directories(zarvelguifixture PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zarvelguifixture PUBLIC zarvelwindow GTest::gtest)

zarvel_test(gui_window_test SOURCES gui_window_test.cpp LIBS zarvelguifixture)
zarvel_test(gui_convert_test SOURCES gui_convert_test.cpp LIBS zarvelguifixture)
# The window suite takes the real keyboard focus.
set_tests_properties(gui_window_test gui_convert_test PROPERTIES RESOURCE_LOCK xinput)
# It closes the window through the window manager protocol, with Xlib.
find_package(X11 REQUIRED)
zarvel_test(gui_program_test SOURCES gui_program_test.cpp testpictures.cpp commands.cpp LIBS zarvelglobe X11::X11)
add_dependencies(gui_program_test zarvelglobegui)
target_compile_definitions(gui_program_test PRIVATE ZARVEL_GUI_PROGRAM="$<TARGET_FILE:zarvelglobegui>")
set_tests_properties(gui_program_test PROPERTIES RESOURCE_LOCK xinput)

zarvel_test(gui_preview_test SOURCES gui_preview_test.cpp LIBS zarvelguifixture)
# It gives the height field the real keyboard focus to type into it.
set_tests_properties(gui_preview_test PROPERTIES RESOURCE_LOCK xinput)
zarvel_test(gui_choice_test SOURCES gui_choice_test.cpp LIBS zarvelguifixture)
# Its windows carry the program's title, which the end-to-end test looks for.
set_tests_properties(gui_choice_test PROPERTIES RESOURCE_LOCK xinput)
find_program(ZARVEL_WISH NAMES wish8.6 wish REQUIRED)
zarvel_test(gui_e2e_test SOURCES gui_e2e_test.cpp testpictures.cpp commands.cpp LIBS zarvelglobe X11::X11)
add_dependencies(gui_e2e_test zarvelglobegui)
target_compile_definitions(gui_e2e_test PRIVATE
  ZARVEL_GUI_PROGRAM="$<TARGET_FILE:zarvelglobegui>"
  ZARVEL_WISH="${ZARVEL_WISH}"
  ZARVEL_TKDND_DIR="${ZARVEL_TKDND_DIR}"
  ZARVEL_DRAGSOURCE="${CMAKE_CURRENT_SOURCE_DIR}/dragsource.tcl")
set_tests_properties(gui_e2e_test PROPERTIES RESOURCE_LOCK xinput)
