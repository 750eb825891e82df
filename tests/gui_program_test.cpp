// The real program as a user starts and ends it: the window appears with its
// title and size, closing it through the window manager protocol ends the
// process with status 0, and a display that cannot be opened ends it with
// status 1 and a reason.
#include "tests/commands.h"
#include "tests/testpictures.h"

#include <gmock/gmock.h>

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using zarveltest::commandoutput;
using zarveltest::waitfor;

using namespace std::chrono_literals;

const char* const windowtitle = "One image to sphere texture of vox";
// Tk names the window's class after the program; the suites that build the
// window in their own interpreter run beside this one under the class "tk".
const char* const windowclass = "zarvelglobegui";
constexpr auto startlimit = 30s;
constexpr auto endlimit = 10s;

// The program, started in a folder of its own with standard error to a file;
// killed when the object goes if it is still running.
class program {
  public:
    program(const std::string& folder, const std::string& errorfile,
            std::optional<std::string> display = std::nullopt) {
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            int error = open(errorfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (error < 0 || dup2(error, 2) < 0 || chdir(folder.c_str()) != 0) _exit(127);
            if (display) setenv("DISPLAY", display->c_str(), 1);
            execl(ZARVEL_GUI_PROGRAM, ZARVEL_GUI_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~program() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    program(const program&) = delete;
    program& operator=(const program&) = delete;

    // The exit status once the process has ended within the limit.
    std::optional<int> exitstatus(std::chrono::milliseconds limit) {
        int status = 0;
        if (!waitfor(limit, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; }))
            return std::nullopt;
        pid_ = -1;
        if (!WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

  private:
    pid_t pid_ = -1;
};

// The program's main window: of its class and with its title.
std::optional<unsigned long> findwindow() {
    std::istringstream ids(
        commandoutput("xdotool search --classname '^" + std::string(windowclass) + "$'"));
    for (unsigned long id; ids >> id;)
        if (commandoutput("xdotool getwindowname " + std::to_string(id)) ==
            std::string(windowtitle) + "\n")
            return id;
    return std::nullopt;
}

// Asks the window to close as a window manager does when the user closes
// it: a WM_PROTOCOLS message carrying WM_DELETE_WINDOW.
void requestclose(unsigned long window) {
    std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr),
                                                               XCloseDisplay);
    ASSERT_TRUE(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    ASSERT_NE(XSendEvent(display.get(), window, False, NoEventMask, &event), 0);
    XFlush(display.get());
}

std::string readtext(const std::string& path) {
    std::vector<std::uint8_t> bytes = zarveltest::readbytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(programtest, ShowsItsWindowAndEndsWithStatusZeroWhenClosed) {
    zarveltest::tempfolder folder;
    zarveltest::tempfolder logs;
    const std::string errors = logs / "stderr";
    ASSERT_FALSE(findwindow()) << "a window of the program is already open";
    program gui(folder.path(), errors);

    std::optional<unsigned long> window;
    ASSERT_TRUE(waitfor(startlimit, [&] { return (window = findwindow()).has_value(); }))
        << readtext(errors);
    const std::string info = commandoutput("xwininfo -id " + std::to_string(*window));
    EXPECT_THAT(info, ::testing::HasSubstr("Width: 1024\n"));
    EXPECT_THAT(info, ::testing::HasSubstr("Height: 800\n"));
    EXPECT_THAT(info, ::testing::HasSubstr("Map State: IsViewable"));

    requestclose(*window);
    EXPECT_EQ(gui.exitstatus(endlimit), 0);
    EXPECT_FALSE(findwindow());
    EXPECT_EQ(readtext(errors), "");
    // Closing asks nothing and writes nothing.
    EXPECT_THAT(zarveltest::listfolder(folder.path()), ::testing::IsEmpty());
}

TEST(programtest, ADisplayThatCannotBeOpenedEndsWithStatusOneAndAReason) {
    // A display number whose server socket does not exist.
    int number = 900;
    while (zarveltest::exists("/tmp/.X11-unix/X" + std::to_string(number)))
        ++number;
    const std::string display = std::string(":").append(std::to_string(number));
    zarveltest::tempfolder folder;
    zarveltest::tempfolder logs;
    const std::string errors = logs / "stderr";
    program gui(folder.path(), errors, display);
    EXPECT_EQ(gui.exitstatus(endlimit), 1);
    EXPECT_THAT(readtext(errors), ::testing::HasSubstr("couldn't connect to display"));
    EXPECT_THAT(zarveltest::listfolder(folder.path()), ::testing::IsEmpty());
}

} // namespace
