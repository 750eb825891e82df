// "convert vox file": reads the fields, names the output beside the picture,
// asks before replacing a file, converts and reports the written path.
#include "frontend/mainwindow.h"
#include "frontend/numberreading.h"
#include "frontend/pathnaming.h"
#include "frontend/tclutil.h"

#include "converter/zarvelglobe.h"

#include <filesystem>
#include <system_error>

namespace zarvelglobegui {

namespace {

// What an empty number field stands for: the whole sphere, a solid ball.
constexpr std::int64_t emptyfield = 99999;

std::int64_t readfield(Tcl_Interp* interp, const char* entry, const char* what) {
    const std::string text = gettext(interp, entry);
    return text.empty() ? emptyfield : readfieldnumber(text, what);
}

bool readboolean(Tcl_Interp* interp, const char* variable) {
    Tcl_Obj* value = Tcl_GetVar2Ex(interp, variable, nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
    int flag = 0;
    if (!value || Tcl_GetBooleanFromObj(interp, value, &flag) != TCL_OK) {
        std::string message = Tcl_GetStringResult(interp);
        Tcl_ResetResult(interp);
        throw tcl_error(message);
    }
    return flag != 0;
}

// A file or a folder, links followed; a path that cannot be queried is free.
bool taken(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path), error) && !error;
}

enum class answer { yes, no, cancel };

answer askoverwrite(Tcl_Interp* interp, const std::string& voxpath) {
    const std::string confirm =
        tclcallstr(interp, {"tk_messageBox", "-title", "waring", "-message",
                            "overwrite? " + voxpath, "-icon", "question", "-type", "yesnocancel"});
    if (confirm == "yes") return answer::yes;
    // Closing the box without a button answers "cancel" too.
    if (confirm == "cancel") return answer::cancel;
    return answer::no;
}

} // namespace

void convertvox(frontendstate& state) {
    Tcl_Interp* interp = state.interp;
    const std::int64_t heightlimit = readfield(interp, widget::txtbox1h1, "height limit");
    const std::string fname1 = gettext(interp, widget::txtbox1);
    const std::int64_t d1 = readfield(interp, widget::txtboxd1, "thickness");
    const bool removehide = readboolean(interp, blnhide);

    const std::string dirname = folderpart(fname1);
    const std::string picname0 = withoutextension(basename(fname1));

    std::string voxpath;
    for (std::int64_t no = 0;; ++no) {
        voxpath = candidatepath(dirname, picname0, no);
        if (!taken(voxpath)) break;
        const answer confirm = askoverwrite(interp, voxpath);
        if (confirm == answer::yes) break;
        if (confirm == answer::cancel) return;
    }

    const std::string& picpath = fname1;
    voxpath = zarvelglobe::mainfunc(picpath, voxpath, heightlimit, d1, removehide);
    tclcall(interp, {"tk_messageBox", "-title", "convert", "-message", "done " + voxpath, "-icon",
                     "info", "-type", "ok"});
}

} // namespace zarvelglobegui
