# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the window tests (QtTest, offscreen) of the toolkit, the pages
# and the program.
#
# Every program runs on the offscreen platform; a test stuck on a box would
# abort after QTEST_FUNCTION_TIMEOUT instead of hanging the run. Qt wants a
# private runtime folder, made here once. The tests keep their settings
# apart (AnsweredSeams); should one forget, it writes into the build folder
# rather than the user's configuration.
set(KESTRIX_GUI_RUNTIME_DIR ${CMAKE_CURRENT_BINARY_DIR}/xdg-runtime)
file(MAKE_DIRECTORY ${KESTRIX_GUI_RUNTIME_DIR})
file(CHMOD ${KESTRIX_GUI_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(KESTRIX_GUI_CONFIG_DIR ${CMAKE_CURRENT_BINARY_DIR}/xdg-config)

# The window tests' shared support: the main window opened on a page, the
# seams answered, the boxes no test took.
add_library(kestrix_gui_test_support INTERFACE)
target_include_directories(kestrix_gui_test_support INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/support/gui)
target_link_libraries(kestrix_gui_test_support INTERFACE kestrix_app kestrix_test_support Qt6::Test)

# One window test program, from NAME.cpp in the folder that calls this.
function(kestrix_gui_test name)
    add_executable(${name} ${name}.cpp)
    target_link_libraries(${name} PRIVATE kestrix_gui_test_support)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        TIMEOUT 120
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=60000;XDG_RUNTIME_DIR=${KESTRIX_GUI_RUNTIME_DIR};XDG_CONFIG_HOME=${KESTRIX_GUI_CONFIG_DIR}")
endfunction()

