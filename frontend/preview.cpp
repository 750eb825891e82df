// The preview step: the sphere-size check, the aspect warnings, the scaled
// picture on a new canvas over the drop box, and the height marker.
#include "frontend/mainwindow.h"
#include "frontend/numberreading.h"
#include "frontend/tclutil.h"

#include "converter/picture.h"

#include <cmath>
#include <limits>

namespace zarvelglobegui {

namespace {

// The value of pi the converter's radius is computed with; the check must
// agree with it.
constexpr double pi = 3.141592;
// The largest voxel coordinate a .vox model holds.
constexpr std::int64_t largestvoxel = 255;

// The box the preview is scaled into, and where it lies in the main window:
// the drop box's size and top-left corner.
constexpr double previewwidth = 600.0;
constexpr double previewheight = 300.0;
constexpr std::int64_t previewx = 100;
constexpr std::int64_t previewy = 300;
constexpr const char* previewbackground = "pink";

// The marker is drawn this many rows below the row the limit gives.
constexpr std::int64_t markeroffset = 2;
constexpr std::int64_t markerwidth = 4;
constexpr const char* markercolour = "red";

// Truncation toward zero. Values beyond the 64-bit range, which only a huge
// negative height limit gives (a marker row far above the preview),
// saturate instead of overflowing.
std::int64_t truncated(double value) {
    constexpr double limit = 9223372036854775807.0; // 2^63
    if (value >= limit) return std::numeric_limits<std::int64_t>::max();
    if (value <= -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

void showbox(Tcl_Interp* interp, const char* title, const char* message) {
    tclcall(interp, {"tk_messageBox", "-title", title, "-message", message, "-icon", "info",
                     "-type", "ok"});
}

} // namespace

std::optional<previewsize> reload1(frontendstate& state) {
    Tcl_Interp* interp = state.interp;
    state.fname1 = gettext(interp, widget::txtbox1);
    zarvelglobe::picture img1 = zarvelglobe::loadpicture(state.fname1);
    const std::int64_t width = img1.width;
    const std::int64_t height = img1.height;

    const std::string h1str = gettext(interp, widget::txtbox1h1);
    const std::int64_t h1 = h1str.empty() ? height : readfieldnumber(h1str, "height limit");

    if (truncated((static_cast<double>(h1) * 2.0) / pi) > largestvoxel) {
        showbox(interp, "error", "sphere height over. >255");
        return std::nullopt;
    }
    if (truncated(static_cast<double>(width) / pi) > largestvoxel) {
        showbox(interp, "error", "sphere width over. >255");
        return std::nullopt;
    }
    if (width > 2 * height) showbox(interp, "warning", "image width is larger than height*2.");
    if (width < 2 * height) showbox(interp, "warning", "image height*2 is larger than width.");

    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    const double s1 = w / previewwidth > h / previewheight ? previewwidth / w : previewheight / h;
    const std::int64_t sw = truncated(s1 * w);
    const std::int64_t sh = truncated(s1 * h);

    // Everything that can fail for this picture comes before the old preview
    // is touched, so a failure leaves it showing.
    zarvelglobe::picture rsimage = zarvelglobe::resizenearest(img1, sw, sh);
    std::string photo = makephoto(interp, rsimage);
    if (!state.imgphoto1.empty()) tclcall(interp, {"image", "delete", state.imgphoto1});
    state.imgphoto1 = photo;

    if (!state.canvas1.empty()) {
        tclcall(interp, {"destroy", state.canvas1});
        state.canvas1.clear();
    }
    const char* canvas = widget::canvas1;
    tclcall(interp, {"canvas", canvas, "-width", sw, "-height", sh});
    state.canvas1 = canvas;
    tclcall(interp, {canvas, "configure", "-bg", previewbackground});
    tclcall(interp, {"pack", canvas});
    tclcall(interp, {canvas, "create", "image", 0, 0, "-anchor", "nw", "-image", photo});
    tclcall(interp, {"place", canvas, "-x", previewx, "-y", previewy});
    tclcall(interp, {"tkdnd::drop_target", "register", canvas, "DND_Files"});
    tclcall(interp, {"bind", canvas, "<<Drop>>", "drop1 %D"});

    return previewsize{width, height, sw, sh};
}

void setheight1(frontendstate& state) {
    std::optional<previewsize> size = reload1(state);
    if (!size) return;
    // The key that ran this handler is not applied yet: this is the text
    // before it, as the preview step read it.
    const std::string h1str = gettext(state.interp, widget::txtbox1h1);
    if (h1str.empty()) return;
    const double perh = static_cast<double>(readfieldnumber(h1str, "height limit")) /
                        static_cast<double>(size->height);
    const std::int64_t h1p = truncated(static_cast<double>(size->sh) * perh) + markeroffset;
    tclcall(state.interp, {state.canvas1, "create", "line", 0, h1p, size->sw, h1p, "-fill",
                           markercolour, "-width", markerwidth});
}

} // namespace zarvelglobegui
