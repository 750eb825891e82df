/*
 * Wraps Tcl values as counted references, runs Tcl commands from C++ and lets Tcl run C++
 * handlers. Words go to tclcall as separate objects, and its result comes back as a tclobj or as
 * text. A failed evaluation becomes a tcl_error; when that happens inside a registered handler,
 * runhandler catches it, so it does not unwind through Tcl's C code. Photo images are created by a
 * Tcl command and then filled through Tk's C API.
 */
#include "frontend/tclutil.h"

#include <tk.h>

#include <iostream>
#include <limits>
#include <memory>
#include <vector>

namespace zarvelglobegui {

tclobj::tclobj(std::string_view text)
    : tclobj(Tcl_NewStringObj(text.data(), static_cast<int>(text.size()))) {}

tclobj::tclobj(std::int64_t value) : tclobj(Tcl_NewWideIntObj(value)) {}

std::string tclobj::str() const {
    if (!obj_) return {};
    int length = 0;
    const char* text = Tcl_GetStringFromObj(obj_, &length);
    return std::string(text, static_cast<std::size_t>(length));
}

tclobj tclcall(Tcl_Interp* interp, std::span<const tclobj> words) {
    std::vector<Tcl_Obj*> objv;
    objv.reserve(words.size());
    for (const tclobj& word : words)
        objv.push_back(word.get());
    // The words keep their own references through the evaluation.
    if (Tcl_EvalObjv(interp, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL) !=
        TCL_OK) {
        // Copied first, because the text belongs to the interpreter and the reset discards it.
        std::string message = Tcl_GetStringResult(interp);
        Tcl_ResetResult(interp);
        throw tcl_error(message);
    }
    // Takes its own reference before the reset drops the interpreter's, which could be the last
    // one.
    tclobj result(Tcl_GetObjResult(interp));
    Tcl_ResetResult(interp);
    return result;
}

std::string tclcallstr(Tcl_Interp* interp, std::initializer_list<tclobj> words) {
    return tclcall(interp, words).str();
}

namespace {

int runhandler(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const auto& function = *static_cast<handler*>(data);
    const char* name = Tcl_GetString(objv[0]);
    try {
        std::string result = function(objc - 1, objv + 1);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(result.data(), static_cast<int>(result.size())));
    } catch (const std::exception& error) {
        std::cerr << name << ": " << error.what() << '\n';
        Tcl_ResetResult(interp);
    } catch (...) {
        std::cerr << name << ": unknown failure\n";
        Tcl_ResetResult(interp);
    }
    return TCL_OK;
}

void deletehandler(ClientData data) {
    delete static_cast<handler*>(data);
}

} // namespace

void registerhandler(Tcl_Interp* interp, const char* name, handler function) {
    auto owned = std::make_unique<handler>(std::move(function));
    // From here Tcl owns the handler: deleting the command, or the interpreter with it, runs
    // deletehandler, which frees it.
    Tcl_CreateObjCommand(interp, name, runhandler, owned.release(), deletehandler);
}

std::string makephoto(Tcl_Interp* interp, const zarvelglobe::picture& picture) {
    // Keeps the row length in bytes within an int: the largest width, 536870911, gives a pitch of
    // 2147483644.
    constexpr std::int64_t largest = std::numeric_limits<int>::max() / 4;
    if (picture.width < 1 || picture.height < 1 || picture.width > largest ||
        picture.height > largest)
        throw tcl_error("picture of " + std::to_string(picture.width) + " by " +
                        std::to_string(picture.height) + " pixels cannot become a photo image");
    std::string name = tclcallstr(interp, {"image", "create", "photo"});
    Tk_PhotoHandle handle = Tk_FindPhoto(interp, name.c_str());
    if (!handle) throw tcl_error("photo image " + name + " vanished");

    Tk_PhotoImageBlock block{};
    // The block's field is not const, but Tk only reads the pixels while copying them into the
    // image.
    block.pixelPtr = const_cast<unsigned char*>(picture.rgba.data());
    block.width = static_cast<int>(picture.width);
    block.height = static_cast<int>(picture.height);
    block.pixelSize = 4;
    block.pitch = block.width * 4;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = 3;
    if (Tk_PhotoPutBlock(interp, handle, &block, 0, 0, block.width, block.height,
                         TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
        // Saved before the delete command below replaces the interpreter's result; the delete
        // keeps a failed image from staying behind under a name no caller receives.
        std::string message = Tcl_GetStringResult(interp);
        Tcl_ResetResult(interp);
        tclcall(interp, {"image", "delete", name});
        throw tcl_error("cannot fill photo image: " + message);
    }
    return name;
}

} // namespace zarvelglobegui
