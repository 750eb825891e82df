// The program: declares DPI awareness on Windows, builds the main window and
// runs Tk's event loop until the window is closed.
#include "frontend/mainwindow.h"
#include "frontend/tclutil.h"

#include <tk.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

#ifdef _WIN32
template <typename function> function lookup(HMODULE library, const char* name) {
    FARPROC address = GetProcAddress(library, name);
    if (!address) throw std::runtime_error(std::string(name) + " is missing");
    // Through the generic function pointer type, which the cast check accepts.
    return reinterpret_cast<function>(reinterpret_cast<void (*)()>(address));
}

HMODULE load(const wchar_t* name, const char* what) {
    HMODULE library = LoadLibraryW(name);
    if (!library) throw std::runtime_error(std::string("cannot load ") + what);
    return library;
}

// Windows scales the window of a process that does not say it handles DPI
// itself. The functions are looked up at run time; their results are not
// used, but a missing one ends the start-up.
void declaredpiaware() {
    constexpr int permonitoraware = 2;
    HMODULE shcore = load(L"shcore", "shcore");
    HMODULE user32 = load(L"user32", "user32");
    auto getprocessdpiawareness =
        lookup<long(WINAPI*)(HANDLE, int*)>(shcore, "GetProcessDpiAwareness");
    auto setprocessdpiawareness = lookup<long(WINAPI*)(int)>(shcore, "SetProcessDpiAwareness");
    auto setprocessdpiaware = lookup<BOOL(WINAPI*)()>(user32, "SetProcessDPIAware");
    int awareness = 0;
    getprocessdpiawareness(nullptr, &awareness);
    setprocessdpiawareness(permonitoraware);
    setprocessdpiaware();
}
#endif

// Owns the interpreter; deleting it destroys the window if it is still there.
class interpreter {
  public:
    interpreter() : interp_(Tcl_CreateInterp()) {
        if (!interp_) throw std::runtime_error("cannot create a Tcl interpreter");
    }
    ~interpreter() { Tcl_DeleteInterp(interp_); }
    interpreter(const interpreter&) = delete;
    interpreter& operator=(const interpreter&) = delete;
    Tcl_Interp* get() const { return interp_; }

  private:
    Tcl_Interp* interp_;
};

void check(Tcl_Interp* interp, int code) {
    if (code != TCL_OK) throw zarvelglobegui::tcl_error(Tcl_GetStringResult(interp));
}

void run(const char* program) {
#ifdef _WIN32
    declaredpiaware();
#endif
    zarvelglobegui::frontendstate state;
    Tcl_FindExecutable(program);
    interpreter interp;
    // As Tk's own shells do: Tk names the application, and the window's
    // class, after the program.
    if (!Tcl_SetVar2(interp.get(), "argv0", nullptr, program, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
        check(interp.get(), TCL_ERROR);
    check(interp.get(), Tcl_Init(interp.get()));
    check(interp.get(), Tk_Init(interp.get()));
    zarvelglobegui::buildmainwindow(interp.get(), state);
    Tk_MainLoop();
}

} // namespace

int main(int argc, char* argv[]) {
    try {
        run(argc > 0 && argv[0] ? argv[0] : "zarvelglobegui");
    } catch (const std::exception& error) {
        std::cerr << "zarvelglobegui: " << error.what() << '\n';
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
