// Naming the picture: the open-file dialog, drops as tkdnd delivers them,
// and "reload", on a real window.
#include "tests/guifixture.h"
#include "tests/testpictures.h"

#include "frontend/tclutil.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace zarvelglobegui;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The helpers make pictures on disk, play a drop and read the window's state back through Tcl, so
// the tests can compare the field, the preview and state after each step.
class choicetest : public guifixture {
  protected:
    // The default size is 2:1, which the tests expect to see at 600 by 300 and without a warning.
    std::string makepicture(const std::string& name, std::int64_t width = 200,
                            std::int64_t height = 100) {
        std::string path = folder / name;
        zarveltest::writepng(path, zarveltest::solidpicture(width, height, 250, 200, 20));
        return path;
    }

    // A drop the way tkdnd makes it on X11: the data of a file drop is a Tcl
    // list of paths, and %D in the widget's <<Drop>> script becomes
    // [list $data] before the script runs at global level.
    void drop(const char* target, const std::vector<std::string>& paths) {
        // Building the list through Tcl quotes paths with blanks or braces as a real drop would.
        tclobj data(Tcl_NewListObj(0, nullptr));
        for (const std::string& path : paths)
            Tcl_ListObjAppendElement(nullptr, data.get(), tclobj(path).get());
        // The data travels in a global variable, so no path has to be quoted inside the script
        // text below.
        Tcl_SetVar2Ex(interp, "::zarveltest::dropdata", nullptr, data.get(), TCL_GLOBAL_ONLY);
        eval(std::string("uplevel #0 [string map [list %D [list $::zarveltest::dropdata]] "
                         "[bind ") +
             target + " <<Drop>>]]");
        update();
    }

    // Tags the current canvas, to tell later whether it was rebuilt.
    void markcanvas() { eval(".canvas1 create rectangle 0 0 1 1 -tags probe"); }
    // A rebuilt canvas has lost the tagged item and finds nothing. It needs markcanvas to be
    // called beforehand.
    bool samecanvas() { return eval(".canvas1 find withtag probe") != ""; }
    std::string previewsizes() {
        return eval("list [.canvas1 cget -width] [.canvas1 cget -height]");
    }

    // One recorded tk_getOpenFile call's options.
    std::string dialogoption(std::size_t call, const std::string& option) {
        // at throws if there was no such call, which fails the test instead of reading past the
        // end.
        tclobj args(dialogs().at(call));
        int count = 0;
        Tcl_Obj** items = nullptr;
        if (Tcl_ListObjGetElements(interp, args.get(), &count, &items) != TCL_OK) return "?";
        // Options and values alternate, hence steps of two. An option that is not found gives "?",
        // which shows up in the failed comparison.
        for (int i = 0; i + 1 < count; i += 2)
            if (Tcl_GetString(items[i]) == option) return Tcl_GetString(items[i + 1]);
        return "?";
    }

    zarveltest::tempfolder folder;
};

TEST_F(choicetest, DialogChoiceFillsTheFieldAndStartsTheNextDialogThere) {
    // Blanks and Tcl syntax in the path reach every step as one word.
    const std::string sub = folder / "my pics [exit] $x";
    std::filesystem::create_directory(sub);
    std::string chosen = makepicture("my pics [exit] $x/a {b.png");
    // The second answer is a cancelled dialog, used by the direct call to filedlg1 at the end,
    // where only the starting folder matters.
    answerdialogs({chosen, ""});
    eval("event generate .btnfile1 <Button-1>");
    update();

    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0], "-filetypes {{{png file} *.png}} -initialdir {}");
    // Taking the option apart with lindex checks that Tcl reads "png file" as one label and *.png
    // as its pattern.
    EXPECT_EQ(eval("lindex {" + dialogs()[0] + "} 1 0 0"), "png file");
    EXPECT_EQ(eval("lindex {" + dialogs()[0] + "} 1 0 1"), "*.png");
    EXPECT_EQ(gettext(interp, widget::txtbox1), chosen);
    EXPECT_EQ(state.dir1, sub);
    EXPECT_EQ(state.fname1, chosen);
    EXPECT_EQ(previewsizes(), "600 300");

    filedlg1(state);
    ASSERT_EQ(dialogs().size(), 2u);
    EXPECT_EQ(dialogoption(1, "-initialdir"), sub);
}

TEST_F(choicetest, CancelledDialogChangesNothing) {
    std::string chosen = makepicture("shown.png");
    answerdialogs({chosen});
    filedlg1(state);
    markcanvas();
    const std::string photo = state.imgphoto1;
    // Text that differs from the shown path reveals a cancel that wrongly writes the old name
    // back.
    settext(interp, widget::txtbox1, "typed text");

    answerdialogs({""});
    filedlg1(state);
    update();
    EXPECT_EQ(dialogs().size(), 2u);
    EXPECT_EQ(dialogoption(1, "-initialdir"), folder.path());
    EXPECT_EQ(gettext(interp, widget::txtbox1), "typed text");
    EXPECT_EQ(state.dir1, folder.path());
    EXPECT_EQ(state.fname1, chosen);
    EXPECT_TRUE(samecanvas());
    EXPECT_EQ(state.imgphoto1, photo);
}

TEST_F(choicetest, DropOnEachTargetNamesTheFirstDroppedFile) {
    std::filesystem::create_directory(folder / "a b");
    const std::string plain = makepicture("plain.png", 100, 100);
    const std::string blanks = makepicture("a b/c d.png", 300, 150);
    const std::string braces = makepicture("a b/{x} }y.png", 400, 100);
    const std::string second = makepicture("second.png");
    struct dropcase {
        const char* target;
        std::vector<std::string> paths;
        std::string named;
        std::string shown;
    };
    // The pictures have different shapes, so the preview size tells which one is shown. In the
    // last case two files are dropped and only the first may count.
    const std::vector<dropcase> cases = {
        {widget::txtbox1, {plain}, plain, "300 300"},
        {widget::labelframe1, {blanks}, blanks, "600 300"},
        {widget::canvas1, {braces}, braces, "600 150"},
        {widget::canvas1, {plain, second}, plain, "300 300"},
    };
    // The cases build on each other: a drop on the canvas goes to the one rebuilt by the case
    // before, so its binding must have been set again.
    for (const dropcase& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.named);
        drop(c.target, c.paths);
        EXPECT_EQ(gettext(interp, widget::txtbox1), c.named);
        EXPECT_EQ(state.fname1, c.named);
        EXPECT_EQ(state.dir1, tclcallstr(interp, {"file", "dirname", c.named}));
        EXPECT_EQ(previewsizes(), c.shown);
        EXPECT_EQ(eval("bind .canvas1 <<Drop>>"), "drop1 %D") << "the new canvas takes drops";
    }

    // The last file lies directly in the test folder, so the dialog starts there and not in "a b"
    // from the case before.
    filedlg1(state);
    EXPECT_EQ(dialogoption(0, "-initialdir"), folder.path());
    // plain.png is square and dropped twice, and {x} }y.png is 4:1; c d.png is 2:1 and gives none.
    EXPECT_EQ(messages().size(), 3u) << "one warning for each picture that is not 2:1";
}

TEST_F(choicetest, DroppedFileThatIsNoPictureKeepsThePreview) {
    drop(widget::labelframe1, {makepicture("shown.png")});
    markcanvas();
    const std::string photo = state.imgphoto1;
    // Clears the record so that the check at the end sees only what the failing drop causes.
    eval("set ::zarveltest::messages {}");
    std::filesystem::create_directory(folder / "other");
    // The name ends in .png although the content is text, so the refusal must come from the
    // content.
    const std::string text = folder / "other/notes.png";
    zarveltest::writebytes(text, std::string("plain text"));

    drop(widget::canvas1, {text});
    // The field and the dialog's folder follow the drop even though the picture cannot be shown.
    EXPECT_EQ(gettext(interp, widget::txtbox1), text);
    EXPECT_EQ(state.dir1, folder / "other");
    EXPECT_TRUE(samecanvas());
    EXPECT_EQ(state.imgphoto1, photo);
    EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(choicetest, DropDataThatIsNoListIsTakenWhole) {
    // tkdnd never sends this, but the handler must not lose such a path.
    const std::string path = makepicture("open {brace.png");
    // Called directly, because drop would quote the path into a proper list. The unmatched brace
    // makes the bare path unreadable as one.
    drop1(state, path);
    EXPECT_EQ(gettext(interp, widget::txtbox1), path);
    EXPECT_EQ(state.dir1, folder.path());
    EXPECT_EQ(previewsizes(), "600 300");
}

TEST_F(choicetest, ReloadOpensTheFieldsPathAgain) {
    const std::string path = makepicture("shown.png");
    settext(interp, widget::txtbox1, path);
    eval("event generate .btnreload1 <Button-1>");
    update();
    ASSERT_EQ(state.fname1, path);
    EXPECT_EQ(previewsizes(), "600 300");
    EXPECT_EQ(state.dir1, "") << "reload does not touch the dialog's folder";

    markcanvas();
    std::string photo = state.imgphoto1;
    // The path is still the same here, so a shortcut for unchanged names would leave the marked
    // canvas in place.
    reloadfunc1(state);
    EXPECT_FALSE(samecanvas()) << "an unchanged path is shown anew";
    EXPECT_NE(state.imgphoto1, photo);

    markcanvas();
    photo = state.imgphoto1;
    // An empty field and a missing file both become fname1 but leave the preview alone. The canvas
    // is marked once before the loop, so it must survive both rounds.
    for (const std::string& text : {std::string(), folder / "missing.png"}) {
        settext(interp, widget::txtbox1, text);
        eval("event generate .btnreload1 <Button-1>");
        update();
        EXPECT_EQ(state.fname1, text);
        EXPECT_TRUE(samecanvas());
        EXPECT_EQ(state.imgphoto1, photo);
    }
    EXPECT_THAT(messages(), IsEmpty());
    EXPECT_THAT(dialogs(), IsEmpty());
}

} // namespace
