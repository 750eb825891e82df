// The main window: tkdnd, icon, title, size, and every widget with its
// placement and bindings.
#include "frontend/mainwindow.h"
#include "frontend/tclutil.h"
#include "frontend/zarvelicon.h"

#include "converter/picture.h"

#include <glib.h>

#include <memory>
#include <string>
#include <vector>

namespace zarvelglobegui {

namespace {

constexpr const char* title = "One image to sphere texture of vox";
constexpr const char* geometry = "1024x800";
constexpr const char* droptype = "DND_Files";
// What a drop reports back to tkdnd and the drag source: the file is only read.
constexpr const char* dropaction = "copy";

constexpr const char* pressevent = "<Button-1>";
constexpr const char* keyevent = "<KeyPress>";
constexpr const char* dropevent = "<<Drop>>";

// Creates one widget, hands it to the packer and places it at its top-left
// corner (x, y) in the main window.
void addwidget(Tcl_Interp* interp, const char* kind, const char* path, std::vector<tclobj> options,
               int x, int y) {
    // The options arrive by value, so putting kind and path in front changes only this copy and
    // yields the full command, such as entry .txtbox1 -width 44.
    options.insert(options.begin(), {kind, path});
    tclcall(interp, options);
    // With propagation off, children packed into the frame cannot resize it away from its -width
    // and -height.
    if (std::string_view(kind) == "labelframe") tclcall(interp, {"pack", "propagate", path, 0});
    // Tk lets one geometry manager at a time hold a window, so the later place takes over from
    // pack and x and y decide the position.
    tclcall(interp, {"pack", path});
    tclcall(interp, {"place", path, "-x", x, "-y", y});
}

// Every bound script is a constant; Tk substitutes the event's fields into it
// as words of their own.
void makedroptarget(Tcl_Interp* interp, const char* path) {
    tclcall(interp, {"tkdnd::drop_target", "register", path, droptype});
    tclcall(interp, {"bind", path, dropevent, "drop1 %D"});
}

void registerhandlers(Tcl_Interp* interp, frontendstate& state) {
    // The closures copy this pointer, so the handlers work on one shared state and none refers to
    // a local of this function.
    frontendstate* s = &state;
    registerhandler(interp, "convertvox", [s](int, Tcl_Obj* const*) {
        convertvox(*s);
        return std::string();
    });
    registerhandler(interp, "setheight1", [s](int, Tcl_Obj* const*) {
        setheight1(*s);
        return std::string();
    });
    registerhandler(interp, "filedlg1", [s](int, Tcl_Obj* const*) {
        filedlg1(*s);
        return std::string();
    });
    registerhandler(interp, "reloadfunc1", [s](int, Tcl_Obj* const*) {
        reloadfunc1(*s);
        return std::string();
    });
    registerhandler(interp, "drop1", [s](int objc, Tcl_Obj* const objv[]) {
        // The arguments are counted without the command name: objv[0] is already the drop data
        // that the binding passes as %D.
        if (objc != 1) throw tcl_error("drop1 takes the drop data as its one argument");
        // When the preview step fails the wrapper's empty result reports no
        // action to the drag source.
        drop1(*s, tclobj(objv[0]).str());
        return std::string(dropaction);
    });
}

// GLib allocates the decoded bytes, so they must go back through g_free rather than delete.
struct gfree {
    void operator()(void* memory) const { g_free(memory); }
};

void setwindowicon(Tcl_Interp* interp, frontendstate& state) {
    const std::string text(geticondata());
    gsize size = 0;
    // The owning pointer also frees the bytes when decodepicture throws.
    std::unique_ptr<guchar, gfree> bytes(g_base64_decode(text.c_str(), &size));
    const zarvelglobe::picture imgicon =
        zarvelglobe::decodepicture(bytes.get(), size, "built-in icon");
    state.imgphotoicon = makephoto(interp, imgicon);
    tclcall(interp, {"wm", "iconphoto", ".", state.imgphotoicon});
}

void addwidgets(Tcl_Interp* interp) {
    using namespace widget;
    addwidget(interp, "entry", txtbox1, {"-width", 44, "-bd", 2, "-relief", "sunken"}, 30, 25);
    makedroptarget(interp, txtbox1);

    addwidget(interp, "button", btnfile1, {"-text", "...", "-width", 4}, 770, 20);
    // Bound to the press itself instead of -command, so the handler runs as the mouse button goes
    // down, not on its release.
    tclcall(interp, {"bind", btnfile1, pressevent, "filedlg1 %W"});

    addwidget(interp, "button", btnreload1, {"-text", "reload", "-width", 7}, 880, 20);
    tclcall(interp, {"bind", btnreload1, pressevent, "reloadfunc1 %W"});

    // Created before the run button, the d1 widgets and the check box, which are its siblings and
    // lie over its area (x from 30, y from 105). Tk stacks later siblings higher, so moving this
    // call after theirs would cover them.
    addwidget(interp, "labelframe", labelframe,
              {"-text", "", "-labelanchor", "n", "-width", 640, "-height", 90}, 30, 105);

    addwidget(interp, "labelframe", labelframe1,
              {"-text", "", "-labelanchor", "n", "-width", 600, "-height", 300}, 100, 300);
    makedroptarget(interp, labelframe1);

    addwidget(interp, "button", btnrun, {"-text", "convert vox file"}, 420, 110);
    tclcall(interp, {"bind", btnrun, pressevent, "convertvox %W"});

    addwidget(interp, "label", lbl1, {"-text", "height1", "-justify", "right", "-width", 10}, 50,
              220);

    addwidget(interp, "entry", txtbox1h1, {"-width", 6, "-bd", 2, "-relief", "sunken"}, 220, 220);
    // A binding on the widget runs before the Entry class binding, so when the handler starts, the
    // field does not yet hold the character just typed.
    tclcall(interp, {"bind", txtbox1h1, keyevent, "setheight1 %W"});

    addwidget(interp, "label", lbl11, {"-text", "[Enter]", "-justify", "left"}, 340, 220);
    addwidget(interp, "label", lbld1, {"-text", "d1", "-justify", "right"}, 50, 120);
    addwidget(interp, "entry", txtboxd1, {"-width", 4, "-bd", 2, "-relief", "sunken"}, 100, 120);

    // The check box later stores 1 or 0 here; readboolean accepts those as well as this initial
    // word.
    tclcall(interp, {"set", blnhide, "false"});
    addwidget(interp, "checkbutton", ckrm, {"-variable", blnhide, "-text", "remove hide"}, 200,
              120);
}

} // namespace

// The order matters: tkdnd must be loaded before addwidgets registers drop targets, and
// state.interp must be set before a handler runs, since handlers receive only the state.
void buildmainwindow(Tcl_Interp* interp, frontendstate& state) {
    state.interp = interp;
    state.fname1.clear();
    state.dir1.clear();
    state.canvas1.clear();
    state.imgphoto1.clear();
    state.imgphotoicon.clear();

    tclcall(interp, {"lappend", "auto_path", ZARVEL_TKDND_DIR});
    tclcall(interp, {"package", "require", "tkdnd"});

    setwindowicon(interp, state);
    tclcall(interp, {"wm", "title", ".", title});
    // An explicit size keeps the packer from resizing the window to fit its contents.
    tclcall(interp, {"wm", "geometry", ".", geometry});

    registerhandlers(interp, state);
    addwidgets(interp);
}

void settext(Tcl_Interp* interp, const char* entry, std::string_view text) {
    // Without this delete, the insert at 0 would put the new text in front of the old.
    tclcall(interp, {entry, "delete", 0, "end"});
    tclcall(interp, {entry, "insert", 0, text});
}

// An untouched field gives an empty string, which convertvox reads as 99999 for the height limit
// and thickness.
std::string gettext(Tcl_Interp* interp, const char* entry) {
    return tclcallstr(interp, {entry, "get"});
}

} // namespace zarvelglobegui
