/*
 * Builds the real main window in a new interpreter for each test and tears it down afterwards. The
 * two dialog commands are then redefined in Tcl, so no box waits for a user. C++ and those
 * procedures share only global Tcl lists: the tests fill the answer queues, the procedures take
 * from them and append each call to a record, which the tests read back.
 */
#include "tests/guifixture.h"

#include <tk.h>

#include <mutex>

namespace {

// With answers {yes no}, three message boxes return yes, no and then the default ok, as each call
// removes the first item.
const char* const recorders = R"tcl(
namespace eval ::zarveltest {
    variable messages {}
    variable messageanswers {}
    variable dialogs {}
    variable dialoganswers {}
    proc next {queue default} {
        upvar #0 $queue q
        if {[llength $q] == 0} { return $default }
        set answer [lindex $q 0]
        set q [lrange $q 1 end]
        return $answer
    }
}
proc tk_messageBox {args} {
    lappend ::zarveltest::messages $args
    return [::zarveltest::next ::zarveltest::messageanswers ok]
}
proc tk_getOpenFile {args} {
    lappend ::zarveltest::dialogs $args
    return [::zarveltest::next ::zarveltest::dialoganswers {}]
}
)tcl";

std::vector<std::string> listelements(Tcl_Interp* interp, Tcl_Obj* list) {
    int count = 0;
    Tcl_Obj** items = nullptr;
    std::vector<std::string> out;
    if (Tcl_ListObjGetElements(interp, list, &count, &items) != TCL_OK) return out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(Tcl_GetString(items[i]));
    return out;
}

// Replaces the whole queue, so unused earlier answers are dropped. The reference held here keeps
// the list alive until the variable has its own.
void setqueue(Tcl_Interp* interp, const char* name, const std::vector<std::string>& items) {
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(list);
    for (const auto& item : items)
        Tcl_ListObjAppendElement(nullptr, list,
                                 Tcl_NewStringObj(item.data(), static_cast<int>(item.size())));
    Tcl_SetVar2Ex(interp, name, nullptr, list, TCL_GLOBAL_ONLY);
    Tcl_DecrRefCount(list);
}

} // namespace

void guifixture::SetUp() {
    // Tcl needs this before the first interpreter is created, once per process.
    static std::once_flag once;
    std::call_once(once, [] { Tcl_FindExecutable(nullptr); });
    interp = Tcl_CreateInterp();
    ASSERT_EQ(Tcl_Init(interp), TCL_OK) << Tcl_GetStringResult(interp);
    ASSERT_EQ(Tk_Init(interp), TCL_OK) << Tcl_GetStringResult(interp);
    state = {};
    ASSERT_NO_THROW(zarvelglobegui::buildmainwindow(interp, state));
    // Has to follow Tk_Init, so that these definitions replace Tk's own dialogs.
    ASSERT_EQ(Tcl_Eval(interp, recorders), TCL_OK) << Tcl_GetStringResult(interp);
    update();
}

// Also runs after a failed SetUp, when "." may not exist, hence the catch.
void guifixture::TearDown() {
    if (!interp) return;
    Tcl_Eval(interp, "catch {destroy .}");
    Tcl_DeleteInterp(interp);
    interp = nullptr;
}

std::string guifixture::eval(const std::string& script) {
    int code = Tcl_Eval(interp, script.c_str());
    std::string result = Tcl_GetStringResult(interp);
    EXPECT_EQ(code, TCL_OK) << script << "\n" << result;
    return result;
}

void guifixture::update() {
    eval("update");
}

std::vector<std::string> guifixture::messages() {
    return listelements(interp,
                        Tcl_GetVar2Ex(interp, "::zarveltest::messages", nullptr, TCL_GLOBAL_ONLY));
}

void guifixture::answermessages(const std::vector<std::string>& answers) {
    setqueue(interp, "::zarveltest::messageanswers", answers);
}

std::vector<std::string> guifixture::dialogs() {
    return listelements(interp,
                        Tcl_GetVar2Ex(interp, "::zarveltest::dialogs", nullptr, TCL_GLOBAL_ONLY));
}

void guifixture::answerdialogs(const std::vector<std::string>& answers) {
    setqueue(interp, "::zarveltest::dialoganswers", answers);
}
