// The main window as start-up builds it: widgets, placement, stacking,
// bindings, drop targets, title, size, icon, the state at start, settext,
// and which presses run a handler.
#include "tests/commands.h"
#include "tests/guifixture.h"
#include "tests/testpictures.h"

#include "frontend/tclutil.h"
#include "frontend/zarvelicon.h"

#include "converter/picture.h"

#include <glib.h>
#include <gmock/gmock.h>
#include <tk.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using zarveltest::commandoutput;

using namespace zarvelglobegui;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Every test gets a fresh interpreter and window from the fixture, so one test's renamed commands
// or typed text cannot reach the next. The helpers below turn Tcl results into C++ strings, which
// lets the tests compare them with plain literals.
class windowtest : public guifixture {
  protected:
    // Each word is passed as a value of its own, so a path with spaces, an empty word or a stray
    // brace needs no quoting here, unlike a script given to eval().
    std::string call(std::initializer_list<tclobj> words) { return tclcallstr(interp, words); }
    // Splits by Tcl's list rules, so "a {b c}" gives "a" and "b c". Text that is no valid list
    // fails the test and yields an empty vector, because count stays 0. The item pointers belong
    // to obj, so the strings are copied out before it goes.
    std::vector<std::string> elements(const std::string& list) {
        tclobj obj(list);
        int count = 0;
        Tcl_Obj** items = nullptr;
        std::vector<std::string> out;
        EXPECT_EQ(Tcl_ListObjGetElements(interp, obj.get(), &count, &items), TCL_OK);
        for (int i = 0; i < count; ++i)
            out.push_back(tclobj(items[i]).str());
        return out;
    }
    // Replaces the five handler commands by recorders, so the bindings can
    // be exercised without the handlers' own effects.
    void recordhandlers() {
        // Bindings look a command up by name when they fire, so the procedures defined here under
        // the old names are what they reach from now on. Renaming to the empty string deletes the
        // real command.
        for (const char* name : {"convertvox", "setheight1", "filedlg1", "reloadfunc1", "drop1"}) {
            call({"rename", name, ""});
            // Each call becomes one list element, the name followed by its arguments: a press on
            // the run button is kept as "convertvox .btnrun".
            call({"proc", name, "args",
                  "lappend ::handlercalls [list " + std::string(name) + " {*}$args]"});
        }
        // The variable has to exist before handlercalls() reads it, or a test that expects no
        // calls would stop on a Tcl error.
        eval("set ::handlercalls {}");
    }
    std::vector<std::string> handlercalls() { return elements(eval("set ::handlercalls")); }
};

// What one widget is expected to be. Only the options listed in a row are compared; x and y are
// the pixel offsets given to the placer.
struct widgetrow {
    const char* path;
    const char* tkclass;
    std::vector<std::pair<const char*, std::string>> options;
    int x, y;
};

// The order of the rows matters: the stacking check compares it with the order of the main
// window's children, so a new widget's row belongs at its place in the creation order.
const std::vector<widgetrow>& widgettable() {
    static const std::vector<widgetrow> rows = {
        {widget::txtbox1, "Entry", {{"-width", "44"}, {"-bd", "2"}, {"-relief", "sunken"}}, 30, 25},
        {widget::btnfile1,
         "Button",
         {{"-text", "..."}, {"-width", "4"}, {"-command", ""}},
         770,
         20},
        {widget::btnreload1,
         "Button",
         {{"-text", "reload"}, {"-width", "7"}, {"-command", ""}},
         880,
         20},
        {widget::labelframe,
         "Labelframe",
         {{"-text", ""}, {"-labelanchor", "n"}, {"-width", "640"}, {"-height", "90"}},
         30,
         105},
        {widget::labelframe1,
         "Labelframe",
         {{"-text", ""}, {"-labelanchor", "n"}, {"-width", "600"}, {"-height", "300"}},
         100,
         300},
        {widget::btnrun, "Button", {{"-text", "convert vox file"}, {"-command", ""}}, 420, 110},
        {widget::lbl1,
         "Label",
         {{"-text", "height1"}, {"-justify", "right"}, {"-width", "10"}},
         50,
         220},
        {widget::txtbox1h1,
         "Entry",
         {{"-width", "6"}, {"-bd", "2"}, {"-relief", "sunken"}},
         220,
         220},
        {widget::lbl11, "Label", {{"-text", "[Enter]"}, {"-justify", "left"}}, 340, 220},
        {widget::lbld1, "Label", {{"-text", "d1"}, {"-justify", "right"}}, 50, 120},
        {widget::txtboxd1,
         "Entry",
         {{"-width", "4"}, {"-bd", "2"}, {"-relief", "sunken"}},
         100,
         120},
        {widget::ckrm,
         "Checkbutton",
         {{"-variable", blnhide},
          {"-text", "remove hide"},
          {"-onvalue", "1"},
          {"-offvalue", "0"},
          {"-command", ""}},
         200,
         120},
    };
    return rows;
}

TEST_F(windowtest, WidgetsHaveTheirKindOptionsPlaceAndStacking) {
    std::vector<std::string> paths;
    for (const widgetrow& row : widgettable()) {
        SCOPED_TRACE(row.path);
        paths.push_back(row.path);
        EXPECT_EQ(call({"winfo", "class", row.path}), row.tkclass);
        // The empty -command values matter as much as the labels: the buttons act through a
        // binding on the press, and a command set as well would make a click act twice.
        for (const auto& [option, value] : row.options)
            EXPECT_EQ(call({row.path, "cget", option}), value) << option;
        EXPECT_EQ(call({"winfo", "manager", row.path}), "place");
        // The whole answer is compared, so an added relative offset or another anchor fails too.
        // Empty -width and -height mean that the widget keeps the size it asks for itself.
        EXPECT_EQ(call({"place", "info", row.path}),
                  "-in . -x " + std::to_string(row.x) + " -relx 0 -y " + std::to_string(row.y) +
                      " -rely 0 -width {} -relwidth {} -height {} -relheight {} -anchor nw "
                      "-bordermode inside");
        // Tk lays widgets out in idle callbacks, and winfo x and y report the last layout done, so
        // pending work has to run first.
        update();
        EXPECT_EQ(call({"winfo", "x", row.path}), std::to_string(row.x));
        EXPECT_EQ(call({"winfo", "y", row.path}), std::to_string(row.y));
    }
    // Siblings stack in creation order: later ones lie on top.
    EXPECT_THAT(elements(call({"winfo", "children", "."})), ElementsAreArray(paths));
    // With propagation off, a child packed into the frame later cannot shrink or grow it.
    for (const char* frame : {widget::labelframe, widget::labelframe1})
        EXPECT_EQ(call({"pack", "propagate", frame}), "0") << frame;
    // The label frames keep their own size although nothing is packed in them.
    EXPECT_EQ(call({"winfo", "width", widget::labelframe1}), "600");
    EXPECT_EQ(call({"winfo", "height", widget::labelframe1}), "300");
}

// Widgets without bindings are listed with an empty set on purpose: the comparison of bound events
// is exact, so a stray binding on a label fails as well.
TEST_F(windowtest, BindingsAndDropTargets) {
    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>>
        bindings = {
            {widget::txtbox1, {{"<<Drop>>", "drop1 %D"}}},
            {widget::btnfile1, {{"<Button-1>", "filedlg1 %W"}}},
            {widget::btnreload1, {{"<Button-1>", "reloadfunc1 %W"}}},
            {widget::labelframe, {}},
            {widget::labelframe1, {{"<<Drop>>", "drop1 %D"}}},
            {widget::btnrun, {{"<Button-1>", "convertvox %W"}}},
            {widget::lbl1, {}},
            {widget::txtbox1h1, {{"<Key>", "setheight1 %W"}}},
            {widget::lbl11, {}},
            {widget::lbld1, {}},
            {widget::txtboxd1, {}},
            {widget::ckrm, {}},
        };
    // The type names differ between platforms, so the expected text is asked of tkdnd rather than
    // written out.
    const std::string filetypes = call({"tkdnd::platform_specific_types", "DND_Files"});
    for (const auto& [path, expected] : bindings) {
        SCOPED_TRACE(path);
        std::vector<std::string> events;
        bool droptarget = false;
        for (const auto& [event, script] : expected) {
            EXPECT_EQ(call({"bind", path, event}), script) << event;
            events.push_back(event);
            droptarget = droptarget || std::string(event) == "<<Drop>>";
        }
        // tkdnd keeps the registered types as a binding of the widget.
        if (droptarget) {
            // Added to the expected events only for drop targets, so a widget registered with
            // tkdnd but lacking a <<Drop>> script, or the reverse, does not pass.
            events.push_back("<<DropTargetTypes>>");
            EXPECT_EQ(call({"bind", path, "<<DropTargetTypes>>"}), filetypes);
        }
        std::vector<std::string> bound = elements(call({"bind", path}));
        EXPECT_THAT(bound, ::testing::UnorderedElementsAreArray(events));
        // The widget's own binding comes before its class bindings.
        EXPECT_EQ(elements(call({"bindtags", path}))[0], path);
    }
}

TEST_F(windowtest, TitleSizeAndIcon) {
    EXPECT_EQ(call({"wm", "title", "."}), "One image to sphere texture of vox");
    update();
    EXPECT_EQ(call({"winfo", "width", "."}), "1024");
    EXPECT_EQ(call({"winfo", "height", "."}), "800");
    // The position after the size is left open, since the window manager may choose it.
    EXPECT_THAT(call({"wm", "geometry", "."}), ::testing::StartsWith("1024x800+"));
    ASSERT_FALSE(state.imgphotoicon.empty());
    EXPECT_EQ(call({"image", "type", state.imgphotoicon}), "photo");
    EXPECT_EQ(call({"image", "width", state.imgphotoicon}), "255");
    EXPECT_EQ(call({"image", "height", state.imgphotoicon}), "256");
    // The photo holds the built-in icon's pixels, alpha included.
    gsize size = 0;
    // The decoder reads up to a terminating null character, which the string copy guarantees.
    const std::string text(geticondata());
    // GLib allocates the decoded bytes, so they go back through g_free and not delete; size
    // receives their number.
    std::unique_ptr<guchar, decltype(&g_free)> bytes(g_base64_decode(text.c_str(), &size), g_free);
    const zarvelglobe::picture icon = zarvelglobe::decodepicture(bytes.get(), size, "icon");
    Tk_PhotoImageBlock block{};
    // The block points into the photo's own storage and copies nothing, so the image must stay
    // unchanged while it is read.
    Tk_PhotoGetImage(Tk_FindPhoto(interp, state.imgphotoicon.c_str()), &block);
    ASSERT_EQ(block.width, icon.width);
    ASSERT_EQ(block.height, icon.height);
    std::vector<std::uint8_t> shown;
    // Rebuilds tightly packed red, green, blue, alpha bytes whatever layout Tk uses: offset gives
    // each channel's place within a pixel, and pitch may include padding. With 4-byte pixels and a
    // pitch of 1020, the pixel at row 2, column 3 starts at byte 2 * 1020 + 3 * 4 = 2052.
    for (int row = 0; row < block.height; ++row)
        for (int column = 0; column < block.width; ++column)
            for (int channel : block.offset)
                shown.push_back(
                    block.pixelPtr[row * block.pitch + column * block.pixelSize + channel]);
    EXPECT_TRUE(shown == icon.rgba);
    // The window manager reads it from Tk's wrapper, the parent of ".";
    // width and height lead the property.
    const std::string tree = commandoutput("xwininfo -children -id " + call({"winfo", "id", "."}));
    const std::string label = "Parent window id: ";
    const std::size_t at = tree.find(label);
    ASSERT_NE(at, std::string::npos) << tree;
    // Takes the text from the end of the label to the next space: "Parent window id: 0x40000a (has
    // no name)" gives "0x40000a".
    const std::string wrapper =
        tree.substr(at + label.size(), tree.find(' ', at + label.size()) - at - label.size());
    // The format reads the property as 32-bit cardinals and prints just the first two, which keeps
    // the pixel data out of the comparison.
    const std::string property =
        commandoutput("xprop -id " + wrapper + " -f _NET_WM_ICON 32c ' = $0, $1' _NET_WM_ICON");
    EXPECT_EQ(property, "_NET_WM_ICON(CARDINAL) = 255, 256");
}

TEST_F(windowtest, EverythingIsEmptyAtStart) {
    for (const char* entry : {widget::txtbox1, widget::txtbox1h1, widget::txtboxd1})
        EXPECT_EQ(gettext(interp, entry), "") << entry;
    // The start value is the word "false", not the box's -offvalue "0". It differs from -onvalue,
    // so the box shows unticked, and code that reads the variable has to accept both spellings.
    EXPECT_EQ(call({"set", blnhide}), "false");
    // The canvas is not part of the start-up window; its path must not name a widget yet.
    EXPECT_EQ(call({"winfo", "exists", widget::canvas1}), "0");
    EXPECT_EQ(call({"winfo", "children", widget::labelframe1}), "");
    EXPECT_EQ(state.interp, interp);
    EXPECT_THAT(state.fname1, IsEmpty());
    EXPECT_THAT(state.dir1, IsEmpty());
    EXPECT_THAT(state.canvas1, IsEmpty());
    EXPECT_THAT(state.imgphoto1, IsEmpty());
    EXPECT_THAT(messages(), IsEmpty());
    // Ticking the box makes the variable read true.
    call({widget::ckrm, "invoke"});
    EXPECT_EQ(call({"set", blnhide}), "1");
}

TEST_F(windowtest, SettextLeavesExactlyTheNewText) {
    // The pairs go from short to long and back, so leftovers of the old text would show. The last
    // two hold brackets, a dollar sign, an unmatched brace and backslashes, which would run, be
    // substituted or vanish if the text were ever evaluated as Tcl.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "abc"},
        {"a much longer text than the next", "short"},
        {"short", "a much longer text than the one before"},
        {"something", ""},
        {"x", "a [exit] $b {c.png"},
        {"", "C:\\pics\\cat.png"},
    };
    for (const auto& [before, after] : cases) {
        call({widget::txtbox1, "delete", 0, "end"});
        call({widget::txtbox1, "insert", 0, before});
        settext(interp, widget::txtbox1, after);
        EXPECT_EQ(gettext(interp, widget::txtbox1), after) << before;
        // Asks the entry directly as well, so that an error shared by settext and gettext cannot
        // cancel itself out.
        EXPECT_EQ(call({widget::txtbox1, "get"}), after) << before;
    }
}

TEST_F(windowtest, OnlyAPressOfButtonOneRunsAButtonHandler) {
    recordhandlers();
    update();
    for (const char* button : {widget::btnfile1, widget::btnreload1, widget::btnrun}) {
        SCOPED_TRACE(button);
        // Tk sends key events to the widget with the focus, so without this the generated keys
        // could miss the button.
        call({"focus", "-force", button});
        update();
        call({"event", "generate", button, "<KeyPress-space>"});
        call({"event", "generate", button, "<KeyRelease-space>"});
        call({"event", "generate", button, "<KeyPress-Return>"});
        // Invoking runs the button's -command, as its class binding for the space key does; that
        // is empty, so no handler may be recorded.
        call({button, "invoke"});
        call({"event", "generate", button, "<ButtonPress-3>", "-x", 5, "-y", 5});
        call({"event", "generate", button, "<ButtonRelease-3>", "-x", 5, "-y", 5});
        update();
        EXPECT_THAT(handlercalls(), IsEmpty());
        call({"event", "generate", button, "<ButtonPress-1>", "-x", 5, "-y", 5});
        // Checked before the release: the handler runs on the press itself, and the release below
        // must not add a second call.
        EXPECT_EQ(handlercalls().size(), 1u);
        call({"event", "generate", button, "<ButtonRelease-1>", "-x", 5, "-y", 5});
        update();
        EXPECT_EQ(handlercalls().size(), 1u);
        eval("set ::handlercalls {}");
    }
}

TEST_F(windowtest, EachBindingReachesItsHandlerWithTheEventsData) {
    // The recorders keep one common list, so the order of the events generated below is the order
    // expected at the end.
    recordhandlers();
    update();
    call({"event", "generate", widget::btnrun, "<ButtonPress-1>", "-x", 5, "-y", 5});
    call({"event", "generate", widget::btnfile1, "<ButtonPress-1>", "-x", 5, "-y", 5});
    call({"event", "generate", widget::btnreload1, "<ButtonPress-1>", "-x", 5, "-y", 5});
    call({"focus", "-force", widget::txtbox1h1});
    update();
    // After KeyPress the detail 1 names the key "1", not a mouse button.
    call({"event", "generate", widget::txtbox1h1, "<KeyPress-1>"});
    // tkdnd substitutes %D as a one-element list of the drop data.
    const std::string data = "{/tmp/a b/c.png}";
    for (const char* target : {widget::txtbox1, widget::labelframe1}) {
        // No real drag takes place: the script is read back from the binding, %D is replaced as
        // tkdnd would do it, and the result runs at global level like a binding script. "drop1 %D"
        // becomes "drop1 {{/tmp/a b/c.png}}"; the outer braces only quote the word, so the handler
        // receives "{/tmp/a b/c.png}", a list of one path.
        std::string script = call({"bind", target, "<<Drop>>"});
        call({"uplevel", "#0",
              tclcall(interp,
                      {"string", "map",
                       tclcall(interp, {"list", "%D", tclcall(interp, {"list", data})}), script})});
    }
    EXPECT_THAT(handlercalls(),
                ElementsAreArray({"convertvox .btnrun", "filedlg1 .btnfile1",
                                  "reloadfunc1 .btnreload1", "setheight1 .txtbox1h1",
                                  "drop1 {{/tmp/a b/c.png}}", "drop1 {{/tmp/a b/c.png}}"}));
}

// Runs the real drop1, not a recorder. Its result names the drop action, and besides the path
// field it updates the remembered folder, without the file name.
TEST_F(windowtest, ADropReportsCopyAndFillsThePathField) {
    zarveltest::tempfolder folder;
    const std::string path = folder / "globe.png";
    zarveltest::writepng(path, zarveltest::solidpicture(40, 20, 200, 30, 30));
    EXPECT_EQ(call({"drop1", path}), "copy");
    EXPECT_EQ(gettext(interp, widget::txtbox1), path);
    EXPECT_EQ(state.dir1, folder.path());
}

} // namespace
