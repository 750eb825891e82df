// The main window, the state its handlers share, and the handlers.
#pragma once

#include <tcl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarvelglobegui {

// Tk path names of the widgets.
namespace widget {
inline constexpr const char* txtbox1 = ".txtbox1";       // path field
inline constexpr const char* btnfile1 = ".btnfile1";     // "..."
inline constexpr const char* btnreload1 = ".btnreload1"; // "reload"
inline constexpr const char* labelframe = ".labelframe";
inline constexpr const char* labelframe1 = ".labelframe1"; // drop box
inline constexpr const char* btnrun = ".btnrun";           // "convert vox file"
inline constexpr const char* lbl1 = ".lbl1";
inline constexpr const char* txtbox1h1 = ".txtbox1h1"; // height-limit field
inline constexpr const char* lbl11 = ".lbl11";
inline constexpr const char* lbld1 = ".lbld1";
inline constexpr const char* txtboxd1 = ".txtboxd1"; // thickness field
inline constexpr const char* ckrm = ".ckrm";         // "remove hide"
inline constexpr const char* canvas1 = ".canvas1";   // preview canvas
} // namespace widget

// The Tcl variable behind the "remove hide" check box.
inline constexpr const char* blnhide = "blnhide";

// Values the handlers share; they live as long as the window.
struct frontendstate {
    Tcl_Interp* interp = nullptr;
    std::string fname1;       // the path field's text as the preview step last read it
    std::string dir1;         // folder of the file last chosen in the dialog or dropped
    std::string canvas1;      // Tk path of the preview canvas; empty when there is none
    std::string imgphoto1;    // name of the preview's photo image; empty when there is none
    std::string imgphotoicon; // name of the window icon's photo image
};

// Loads tkdnd, sets icon, title and size, and creates every widget with its
// bindings in an interpreter where Tcl and Tk are initialised. The state
// must outlive the interpreter's commands. Throws on failure.
void buildmainwindow(Tcl_Interp* interp, frontendstate& state);

// Replaces the whole text of an entry field.
void settext(Tcl_Interp* interp, const char* entry, std::string_view text);
// The whole text of an entry field.
std::string gettext(Tcl_Interp* interp, const char* entry);

// Preview sizes of a completed preview step.
struct previewsize {
    std::int64_t width = 0, height = 0; // the picture
    std::int64_t sw = 0, sh = 0;        // the preview
};

// The handlers. Each may throw; the command wrapper reports and swallows it.
void convertvox(frontendstate& state);                    // "convert vox file"
std::optional<previewsize> reload1(frontendstate& state); // the preview step
void setheight1(frontendstate& state);                    // key press in the height-limit field
void filedlg1(frontendstate& state);                      // "..."
void reloadfunc1(frontendstate& state);                   // "reload"
void drop1(frontendstate& state, std::string_view data);  // a drop; data as tkdnd delivers it

} // namespace zarvelglobegui
