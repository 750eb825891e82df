// The real program driven from outside as a user drives it: a real XDND
// drag from a second Tk process onto the drop box, real typing and clicks
// through xdotool, the screen read back, and the written .vox file compared
// with what the converter writes for the same request.
#include "tests/commands.h"
#include "tests/testpictures.h"

#include "converter/zarvelglobe.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using zarveltest::waitfor;

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// Also pasted between ^ and $ into the xdotool search pattern, so it must stay free of quotes and
// pattern characters.
const char* const windowtitle = "One image to sphere texture of vox";

// Widget places inside the main window, as the window lays them out.
struct point {
    int x, y;
};
constexpr point previewcorner{100, 300};
constexpr point heightfield{240, 230};
constexpr point convertbutton{450, 122};
// Relative to the main window like the others. A 600 by 300 preview ends at x 700 and y 600, so a
// source window placed here does not cover it.
constexpr point dragsourceplace{760, 640};

// A child process, ended when the object goes.
class childprocess {
  public:
    // Runs argv[0] with the given arguments; with captureoutput its standard
    // output can be read line by line; its standard error goes to errorfile.
    childprocess(const std::vector<std::string>& argv, bool captureoutput,
                 const std::string& errorfile) {
        int pipefds[2] = {-1, -1};
        // Close-on-exec keeps the two original descriptors out of started programs. The copy that
        // adddup2 makes on descriptor 1 does not inherit the flag, so the child still has its
        // standard output.
        if (captureoutput && pipe2(pipefds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (captureoutput) posix_spawn_file_actions_adddup2(&actions, pipefds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errorfile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> args;
        // The pointers refer to the strings in argv, which outlive the posix_spawn call. The cast
        // is needed because that call takes pointers to non-const characters.
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        int result = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (captureoutput) {
            // While this process held the write end open, read would not report the end of output
            // after the child had gone.
            close(pipefds[1]);
            output_ = pipefds[0];
        }
        if (result != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(result));
        }
    }
    ~childprocess() {
        stop();
        if (output_ >= 0) close(output_);
    }
    // Two copies would signal and wait for the same process and close the same descriptor twice.
    childprocess(const childprocess&) = delete;
    childprocess& operator=(const childprocess&) = delete;

    // The next line of output, or nullopt when none came before the deadline.
    std::optional<std::string> readline(clock_type::time_point deadline) {
        while (true) {
            // One read can bring several lines. What follows the first newline stays in buffer_
            // and is served by the next call without touching the pipe.
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
            if (left <= 0ms) return std::nullopt;
            pollfd fd{output_, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the top, where the remaining time is
            // worked out again from the fixed deadline.
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[256];
            ssize_t got = read(output_, chunk, sizeof chunk);
            // End of output or a read error gives nullopt at once, without waiting for the
            // deadline. An unfinished last line is not returned.
            if (got <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    void stop() {
        // Makes a second call harmless, as when the destructor follows an explicit stop. It also
        // matters for kill itself, which takes -1 to mean all processes it may signal and 0 to
        // mean the caller's own group.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // Gives the child about one second, 50 checks of 20 ms, to end by itself before SIGKILL. A
        // successful waitpid also reaps it.
        for (int i = 0; i < 50; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffer_;
};

// Runs a fixed xdotool command line (numbers only, no user text) and
// returns its standard output.
std::string xdotool(const std::string& arguments) {
    return zarveltest::commandoutput("xdotool " + arguments);
}

// A search can list several window ids, one per line. Without a newline find gives npos and the
// whole text comes back, so an empty result stays empty and the waiting loops can test for it.
std::string firstline(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// Reads pixels of the screen as they are shown.
class screen {
  public:
    screen() : display_(XOpenDisplay(nullptr)) {
        if (!display_) throw std::runtime_error("cannot open the X display");
        // A read outside the screen is a miss, not the end of the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~screen() { XCloseDisplay(display_); }
    screen(const screen&) = delete;
    screen& operator=(const screen&) = delete;

    // Gives red, green and blue from 0 to 255. A miss gives -1 for each, which equals no colour
    // the test looks for.
    std::array<int, 3> pixel(int x, int y) {
        XImage* image =
            XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return {-1, -1, -1};
        unsigned long value = XGetPixel(image, 0, 0);
        // Shifts the mask down to its lowest set bit and scales to 255, so the result does not
        // depend on the screen's depth. Mask 0xff0000 gives shift 16 and mask 0xff; a five-bit
        // channel at 31 gives 31 * 255 / 31 = 255. A zero mask gives -1 instead of a division by
        // zero.
        auto channel = [value](unsigned long mask) {
            int shift = 0;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                ++shift;
            }
            return mask ? static_cast<int>(((value >> shift) & mask) * 255 / mask) : -1;
        };
        std::array<int, 3> rgb{channel(image->red_mask), channel(image->green_mask),
                               channel(image->blue_mask)};
        XDestroyImage(image);
        return rgb;
    }

  private:
    Display* display_;
};

std::string describe(const std::array<int, 3>& rgb) {
    return std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]);
}

std::string readtext(const std::string& path) {
    std::vector<std::uint8_t> bytes = zarveltest::readbytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(e2etest, DragTypeConvertAsAUser) {
    zarveltest::tempfolder folder;
    // A blank in the name: the dropped path must arrive whole.
    const std::string picpath = folder / "my globe.png";
    const std::array<int, 3> west{200, 40, 40}, east{40, 90, 200};
    // Twice as wide as high, so the preview fills 600 by 300 and no size warning opens a message
    // box in the middle of the drag.
    zarvelglobe::picture picture{200, 100, {}};
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const auto& c = x < 100 ? west : east;
            picture.rgba.insert(picture.rgba.end(),
                                {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                                 static_cast<std::uint8_t>(c[2]), 255});
        }
    zarveltest::writepng(picpath, picture);
    const std::int64_t heightlimit = 60;
    const int markerrow = 182; // int(300 * (60 / 100)) + 2
    const std::string programerrors = folder / "program.err";

    screen shown;
    // Declared after folder, so it is destroyed first: the program has ended before the folder
    // holding its error file goes.
    childprocess program({ZARVEL_GUI_PROGRAM}, false, programerrors);
    std::string mainwindow;
    ASSERT_TRUE(waitfor(20s, [&] {
        mainwindow = firstline(xdotool("search --name '^" + std::string(windowtitle) + "$'"));
        return !mainwindow.empty();
    })) << "the program's window did not appear";
    int originx = 0, originy = 0;
    ASSERT_TRUE(waitfor(5s, [&] {
        std::istringstream geometry(xdotool("getwindowgeometry --shell " + mainwindow));
        std::string line;
        // Counted afresh on each try, so both coordinates have to come from the same xdotool
        // output.
        int found = 0;
        while (std::getline(geometry, line)) {
            if (line.rfind("X=", 0) == 0) originx = std::stoi(line.substr(2)), ++found;
            if (line.rfind("Y=", 0) == 0) originy = std::stoi(line.substr(2)), ++found;
        }
        return found == 2;
    }));
    auto at = [&](point p) { return point{originx + p.x, originy + p.y}; };
    auto move = [&](point p) {
        xdotool("mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y));
    };
    // Samples the middle of each half, at 150 and 450 of 600 columns. Row 100 keeps clear of the
    // marker, which is drawn at row 182 later on.
    auto previewshows = [&] {
        point w = at({previewcorner.x + 150, previewcorner.y + 100});
        point e = at({previewcorner.x + 450, previewcorner.y + 100});
        return shown.pixel(w.x, w.y) == west && shown.pixel(e.x, e.y) == east;
    };
    // If these colours were on the screen already, the wait after the drag would succeed without a
    // drop.
    ASSERT_FALSE(previewshows());

    const point source = at(dragsourceplace);
    childprocess dragsource({ZARVEL_WISH, ZARVEL_DRAGSOURCE, ZARVEL_TKDND_DIR, picpath,
                             std::to_string(source.x), std::to_string(source.y)},
                            true, folder / "dragsource.err");
    std::optional<std::string> ready = dragsource.readline(clock_type::now() + 20s);
    ASSERT_EQ(ready, "ready") << readtext(folder / "dragsource.err");

    // Press on the label, move to the drop box in steps, release. A drag that
    // the target missed (the pointer outran it) is tried again.
    const point grab{source.x + 40, source.y + 30};
    const point target = at({previewcorner.x + 300, previewcorner.y + 150});
    bool dropped = false;
    for (int attempt = 0; attempt < 3 && !dropped; ++attempt) {
        move(grab);
        xdotool("mousedown 1");
        constexpr int steps = 12;
        // Multiplying before dividing makes the last step land exactly on the target: for a
        // distance of 100, step 1 moves 100 * 1 / 12 = 8 and step 12 moves 100. The pauses give
        // the target time to follow the pointer.
        for (int i = 1; i <= steps; ++i) {
            move({grab.x + (target.x - grab.x) * i / steps,
                  grab.y + (target.y - grab.y) * i / steps});
            std::this_thread::sleep_for(40ms);
        }
        move({target.x + 2, target.y + 2});
        std::this_thread::sleep_for(200ms);
        xdotool("mouseup 1");
        // Each attempt reads a line of its own from the source. That line alone is not enough; the
        // drop counts once both halves of the picture are on the screen.
        std::optional<std::string> end = dragsource.readline(clock_type::now() + 10s);
        dropped = end && waitfor(10s, previewshows);
    }
    ASSERT_TRUE(dropped) << "no preview after the drag\n" << readtext(programerrors);

    // Type the height limit; the marker follows one key behind, Enter draws it.
    xdotool("windowfocus --sync " + mainwindow);
    move(at(heightfield));
    xdotool("click 1");
    xdotool("type --delay 80 " + std::to_string(heightlimit));
    xdotool("key Return");
    const point marker = at({previewcorner.x + 300, previewcorner.y + markerrow});
    EXPECT_TRUE(waitfor(10s,
                        [&] {
                            return shown.pixel(marker.x, marker.y) == std::array{255, 0, 0};
                        }))
        << "marker row shows " << describe(shown.pixel(marker.x, marker.y));

    move(at(convertbutton));
    xdotool("click 1");
    std::string box;
    ASSERT_TRUE(waitfor(30s,
                        [&] {
                            box = firstline(xdotool("search --name '^convert$'"));
                            return !box.empty();
                        }))
        << "no completion message\n"
        << readtext(programerrors);
    // Focus and key are sent again until the box is gone, since a key sent before the box takes
    // input would be lost. Each round waits up to one second.
    EXPECT_TRUE(waitfor(10s, [&] {
        xdotool("windowfocus --sync " + box);
        xdotool("key Return");
        return waitfor(1s, [&] { return xdotool("search --name '^convert$'").empty(); });
    })) << "the completion message did not close";

    const std::string voxpath = folder / "my globe.vox";
    ASSERT_TRUE(zarveltest::exists(voxpath)) << readtext(programerrors);
    // A second folder keeps the comparison files out of the listing checked at the end.
    zarveltest::tempfolder reference;
    const std::string wanted = reference / "wanted.vox";
    const std::string whole = reference / "whole.vox";
    // The thickness field was left empty, which corresponds to 99999 here.
    zarvelglobe::mainfunc(picpath, wanted, heightlimit, 99999, false);
    zarvelglobe::mainfunc(picpath, whole, 99999, 99999, false);
    ASSERT_NE(zarveltest::readbytes(wanted), zarveltest::readbytes(whole))
        << "the height limit must change the model, or this test shows nothing";
    EXPECT_EQ(zarveltest::readbytes(voxpath), zarveltest::readbytes(wanted));
    EXPECT_EQ(zarveltest::listfolder(folder.path()),
              (std::vector<std::string>{"dragsource.err", "my globe.png", "my globe.vox",
                                        "program.err"}));
}

} // namespace
