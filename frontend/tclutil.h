// Small RAII and call helpers over Tcl's C API. User text always travels as
// a Tcl_Obj word of its own, never pasted into a script.
#pragma once

#include "converter/picture.h"

#include <tcl.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zarvelglobegui {

struct tcl_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Holds one reference to a Tcl_Obj.
class tclobj {
  public:
    tclobj() = default;
    explicit tclobj(Tcl_Obj* obj) : obj_(obj) {
        if (obj_) Tcl_IncrRefCount(obj_);
    }
    tclobj(std::string_view text);
    tclobj(const char* text) : tclobj(std::string_view(text)) {}
    tclobj(const std::string& text) : tclobj(std::string_view(text)) {}
    tclobj(std::int64_t value);
    tclobj(int value) : tclobj(static_cast<std::int64_t>(value)) {}
    tclobj(const tclobj& other) : tclobj(other.obj_) {}
    tclobj(tclobj&& other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }
    tclobj& operator=(tclobj other) noexcept {
        std::swap(obj_, other.obj_);
        return *this;
    }
    ~tclobj() {
        if (obj_) Tcl_DecrRefCount(obj_);
    }

    Tcl_Obj* get() const { return obj_; }
    std::string str() const;

  private:
    Tcl_Obj* obj_ = nullptr;
};

// Evaluates one command whose words are given as objects; returns its result.
// Throws tcl_error with the interpreter's message on TCL_ERROR.
tclobj tclcall(Tcl_Interp* interp, std::span<const tclobj> words);
inline tclobj tclcall(Tcl_Interp* interp, std::initializer_list<tclobj> words) {
    return tclcall(interp, std::span<const tclobj>(words.begin(), words.size()));
}

// The same, the result as text.
std::string tclcallstr(Tcl_Interp* interp, std::initializer_list<tclobj> words);

// A Tcl command implemented in C++. It receives the command's arguments (not
// the command name) and may return a result text. Every exception is caught:
// its message goes to standard error and the command returns normally, so a
// failing handler ends quietly and the event loop goes on.
using handler = std::function<std::string(int objc, Tcl_Obj* const objv[])>;
void registerhandler(Tcl_Interp* interp, const char* name, handler function);

// Creates a new photo image holding the picture, alpha included, and returns
// its name. Throws tcl_error when Tk cannot create or fill it.
std::string makephoto(Tcl_Interp* interp, const zarvelglobe::picture& picture);

} // namespace zarvelglobegui
