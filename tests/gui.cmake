# Suites that need an X server. They share one display, so the ones that
# move the real pointer or type real keys hold the "xinput" lock.
add_library(zarvelguifixture STATIC guifixture.cpp testpictures.cpp)
target_include_directories(zarvelguifixture PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zarvelguifixture PUBLIC zarvelwindow GTest::gtest)

zarvel_test(gui_window_test SOURCES gui_window_test.cpp LIBS zarvelguifixture)
zarvel_test(gui_convert_test SOURCES gui_convert_test.cpp LIBS zarvelguifixture)
zarvel_test(gui_program_test SOURCES gui_program_test.cpp testpictures.cpp LIBS zarvelglobe)
add_dependencies(gui_program_test zarvelglobegui)
target_compile_definitions(gui_program_test PRIVATE ZARVEL_GUI_PROGRAM="$<TARGET_FILE:zarvelglobegui>")
set_tests_properties(gui_program_test PROPERTIES RESOURCE_LOCK xinput)
