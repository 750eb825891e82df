// The three ways of naming the picture: the open-file dialog, a drop, and
// "reload" on a typed path.
#include "frontend/mainwindow.h"
#include "frontend/pathnaming.h"
#include "frontend/tclutil.h"

#include <string>
#include <vector>

namespace zarvelglobegui {

namespace {

tclobj tcllist(std::initializer_list<tclobj> items) {
    std::vector<Tcl_Obj*> objv;
    for (const tclobj& item : items)
        objv.push_back(item.get());
    return tclobj(Tcl_NewListObj(static_cast<int>(objv.size()), objv.data()));
}

// The dialog offers one file type only.
tclobj pngfiletypes() {
    return tcllist({tcllist({"png file", "*.png"})});
}

// tkdnd delivers a file drop as a Tcl list of paths, so a path with blanks
// or braces arrives quoted; its first element is the dropped file. Data that
// is no list, or an empty one, is taken whole as one path.
std::string droppedpath(std::string_view data) {
    tclobj list(data);
    int count = 0;
    Tcl_Obj** items = nullptr;
    if (Tcl_ListObjGetElements(nullptr, list.get(), &count, &items) != TCL_OK || count < 1)
        return std::string(data);
    return tclobj(items[0]).str();
}

} // namespace

void filedlg1(frontendstate& state) {
    std::string fname = tclcallstr(
        state.interp, {"tk_getOpenFile", "-filetypes", pngfiletypes(), "-initialdir", state.dir1});
    if (fname.empty()) return;
    state.dir1 = folderpart(fname);
    settext(state.interp, widget::txtbox1, fname);
    reload1(state);
}

void reloadfunc1(frontendstate& state) {
    reload1(state);
}

void drop1(frontendstate& state, std::string_view data) {
    std::string path = droppedpath(data);
    state.dir1 = folderpart(path);
    settext(state.interp, widget::txtbox1, path);
    reload1(state);
}

} // namespace zarvelglobegui
