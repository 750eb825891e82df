// A real main window in its own interpreter, on the X server of $DISPLAY,
// with tk_messageBox and tk_getOpenFile replaced by procedures that record
// each call and answer from a queue.
#pragma once

#include "frontend/mainwindow.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <string>
#include <vector>

class guifixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Evaluates a test script (never user text); fails the test on error.
    std::string eval(const std::string& script);
    // Processes pending events, idle callbacks included.
    void update();

    // Each recorded tk_messageBox call as its argument list, e.g.
    // "-title error -message {sphere height over. >255} -icon info -type ok".
    std::vector<std::string> messages();
    // Queues the answers of the next tk_messageBox calls ("yes", "no", ...);
    // with the queue empty a box answers "ok".
    void answermessages(const std::vector<std::string>& answers);
    // Each recorded tk_getOpenFile call as its argument list.
    std::vector<std::string> dialogs();
    // Queues the results of the next tk_getOpenFile calls ("" is a cancel).
    void answerdialogs(const std::vector<std::string>& answers);

    Tcl_Interp* interp = nullptr;
    zarvelglobegui::frontendstate state;
};
