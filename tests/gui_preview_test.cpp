// The preview step and the height marker on a real window: size checks,
// warnings, preview sizes and pixels, the canvas, marker rows, real keys.
#include "tests/guifixture.h"
#include "tests/testpictures.h"

#include "frontend/tclutil.h"

#include <gmock/gmock.h>
#include <tk.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zarvelglobegui;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Written as the Tcl list the message log holds: the braces belong to the list form, because the
// message contains blanks. The tests compare the whole text.
const std::string heighterror =
    "-title error -message {sphere height over. >255} -icon info -type ok";
const std::string widtherror =
    "-title error -message {sphere width over. >255} -icon info -type ok";
const std::string widewarning =
    "-title warning -message {image width is larger than height*2.} -icon info -type ok";
const std::string tallwarning =
    "-title warning -message {image height*2 is larger than width.} -icon info -type ok";

class previewtest : public guifixture {
  protected:
    // Writes a picture of the given size and puts its path into the path field.
    std::string usepicture(std::int64_t width, std::int64_t height) {
        // The size is the file name, so cases with the same size share one file, written on first
        // use.
        std::string path = folder / (std::to_string(width) + "x" + std::to_string(height) + ".png");
        if (!zarveltest::exists(path))
            zarveltest::writepng(path, zarveltest::solidpicture(width, height, 10, 120, 200));
        settext(interp, widget::txtbox1, path);
        return path;
    }
    void setheightfield(const std::string& text) { settext(interp, widget::txtbox1h1, text); }
    void clearmessages() { eval("set ::zarveltest::messages {}"); }

    std::string canvasoption(const char* option) {
        return tclcallstr(interp, {widget::canvas1, "cget", option});
    }
    // The canvas items of one type, each as the list of its coordinates.
    std::vector<std::string> itemcoords(const std::string& type) {
        std::vector<std::string> out;
        tclobj ids = tclcall(interp, {widget::canvas1, "find", "all"});
        int count = 0;
        Tcl_Obj** items = nullptr;
        Tcl_ListObjGetElements(interp, ids.get(), &count, &items);
        for (int i = 0; i < count; ++i) {
            tclobj id(items[i]);
            if (tclcallstr(interp, {widget::canvas1, "type", id}) == type)
                out.push_back(tclcallstr(interp, {widget::canvas1, "coords", id}));
        }
        return out;
    }
    // Returns each line item on the canvas, so a marker left over beside a new one would show up
    // as a second entry.
    std::vector<std::string> markerrows() { return itemcoords("line"); }
    // Tags the current canvas, to tell later whether it was rebuilt.
    void markcanvas() { eval(".canvas1 create rectangle 0 0 1 1 -tags probe"); }
    // The probe belongs to the canvas widget, not to its name. A new canvas under the name
    // .canvas1 has no such item, and find then gives an empty string.
    bool samecanvas() { return eval(".canvas1 find withtag probe") != ""; }

    zarveltest::tempfolder folder;
};

TEST_F(previewtest, SizeChecksWarningsAndPreviewSizes) {
    struct sizecase {
        std::int64_t width, height;
        std::string heightfield;
        std::vector<std::string> messages;
        std::optional<std::array<std::int64_t, 2>> shown;
    };
    // The limits are 402 for the height and 804 for the width. The height is checked first: 805 by
    // 403 brings the height error alone. Previews fit into 600 by 300 with fractions cut off: 562
    // by 200 gives 200 * 600 / 562 = 213.5, shown as 213. The table also pins 599 and 299, not 600
    // and 300, for the long sides of the last two cases.
    const std::vector<sizecase> cases = {
        {804, 402, "", {}, {{600, 300}}},
        {805, 402, "", {widtherror}, std::nullopt},
        {804, 403, "", {heighterror}, std::nullopt},
        {805, 403, "", {heighterror}, std::nullopt},
        // A number in the field stands in for the picture's height.
        {700, 1000, "402", {tallwarning}, {{210, 300}}},
        {700, 1000, "403", {heighterror}, std::nullopt},
        {805, 402, "-5", {widtherror}, std::nullopt},
        {600, 300, "-5", {}, {{600, 300}}},
        {800, 400, "", {}, {{600, 300}}},
        {100, 50, "", {}, {{600, 300}}},
        {562, 200, "", {widewarning}, {{599, 213}}},
        {100, 281, "", {tallwarning}, {{106, 299}}},
    };
    for (const sizecase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " field '" +
                     c.heightfield + "'");
        usepicture(c.width, c.height);
        setheightfield(c.heightfield);
        clearmessages();
        // A warning does not stop the step: those cases expect a message and a preview. An error
        // gives nullopt.
        std::optional<previewsize> result = reload1(state);
        EXPECT_EQ(messages(), c.messages);
        ASSERT_EQ(result.has_value(), c.shown.has_value());
        if (!result) continue;
        // width and height are the picture's own, even where the field stands in for the check:
        // 700 by 1000 with 402 in the field still reports 1000.
        EXPECT_EQ(result->width, c.width);
        EXPECT_EQ(result->height, c.height);
        EXPECT_EQ(result->sw, (*c.shown)[0]);
        EXPECT_EQ(result->sh, (*c.shown)[1]);
        EXPECT_EQ(canvasoption("-width"), std::to_string((*c.shown)[0]));
        EXPECT_EQ(canvasoption("-height"), std::to_string((*c.shown)[1]));
    }
}

TEST_F(previewtest, NewCanvasOverTheDropBoxTakesDrops) {
    usepicture(800, 400);
    ASSERT_TRUE(reload1(state));
    // Has to be a copy, because the second reload1 puts another name into state.imgphoto1.
    std::string firstphoto = state.imgphoto1;
    ASSERT_TRUE(reload1(state));
    // winfo x and winfo y report the real position, which is settled once the pending layout has
    // run; place info gives the requested one.
    update();

    EXPECT_EQ(state.canvas1, widget::canvas1);
    EXPECT_NE(state.imgphoto1, firstphoto);
    EXPECT_EQ(eval("lsearch -exact [image names] " + firstphoto), "-1") << "old photo not deleted";
    EXPECT_EQ(eval("llength [lsearch -all [winfo children .] .canvas1]"), "1");
    EXPECT_EQ(canvasoption("-bg"), "pink");
    EXPECT_EQ(eval("dict get [place info .canvas1] -x"), "100");
    EXPECT_EQ(eval("dict get [place info .canvas1] -y"), "300");
    EXPECT_EQ(eval("winfo x .canvas1"), "100");
    EXPECT_EQ(eval("winfo y .canvas1"), "300");
    EXPECT_THAT(itemcoords("image"), ElementsAre("0.0 0.0"));
    EXPECT_EQ(eval(".canvas1 itemcget [.canvas1 find withtag all] -image"), state.imgphoto1);
    EXPECT_EQ(eval(".canvas1 itemcget [.canvas1 find withtag all] -anchor"), "nw");
    EXPECT_EQ(eval("bind .canvas1 <<Drop>>"), "drop1 %D");
    EXPECT_NE(eval("bind .canvas1 <<DropTargetTypes>>"), "") << "canvas is no drop target";
}

TEST_F(previewtest, PreviewPixelsAreNearestNeighbourWithAlpha) {
    // 4 by 2 distinct pixels, enlarged 150 times to 600 by 300.
    zarvelglobe::picture picture{4, 2, {}};
    // One alpha per column. The values 1 and 0 look nearly alike but must stay apart, and the
    // colours differ between all eight pixels, so a wrong pick shows: row 0, column 1 is 50, 200,
    // 7.
    const std::uint8_t alphas[] = {255, 128, 1, 0};
    for (std::uint8_t row = 0; row < 2; ++row)
        for (std::uint8_t column = 0; column < 4; ++column)
            picture.rgba.insert(picture.rgba.end(),
                                {static_cast<std::uint8_t>(40 * column + 10),
                                 static_cast<std::uint8_t>(200 - 90 * row),
                                 static_cast<std::uint8_t>(7 * column + 60 * row), alphas[column]});
    std::string path = folder / "pixels.png";
    zarveltest::writepng(path, picture);
    settext(interp, widget::txtbox1, path);
    std::optional<previewsize> result = reload1(state);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->sw, 600);
    ASSERT_EQ(result->sh, 300);

    Tk_PhotoHandle photo = Tk_FindPhoto(interp, state.imgphoto1.c_str());
    ASSERT_NE(photo, nullptr);
    Tk_PhotoImageBlock block{};
    // Fills block with a pointer into the photo's own storage, not a copy, so the photo must stay
    // as it is while rgba reads from it.
    Tk_PhotoGetImage(photo, &block);
    ASSERT_EQ(block.width, 600);
    ASSERT_EQ(block.height, 300);
    auto rgba = [&](int x, int y) {
        // pitch is the number of bytes per row and pixelSize the number per pixel; offset tells
        // where red, green, blue and alpha lie within one.
        const unsigned char* p = block.pixelPtr + y * block.pitch + x * block.pixelSize;
        return std::array<int, 4>{p[block.offset[0]], p[block.offset[1]], p[block.offset[2]],
                                  p[block.offset[3]]};
    };
    auto source = [&](int row, int column) {
        const std::uint8_t* p = picture.pixel(row, column);
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // Every preview pixel is one source pixel, unblended, alpha included;
    // well inside a block it is that block's pixel. At a block's edge the
    // library's fixed-point stepping may still pick the neighbour.
    for (int y : {5, 75, 144, 155, 225, 294})
        for (int x = 0; x < 600; ++x) {
            SCOPED_TRACE("x " + std::to_string(x) + " y " + std::to_string(y));
            // Each source pixel covers 150 by 150 preview pixels: x 310 lies in column 2 at offset
            // 10. The sampled rows stay at least five away from the boundary at 150, so just the
            // columns need a tolerance.
            const int row = y / 150, column = x / 150, offset = x % 150;
            if (offset >= 3 && offset < 147) {
                EXPECT_EQ(rgba(x, y), source(row, column));
            } else {
                // At the outer edges the neighbour is clamped to the same column, so x 0 to 2 and
                // 597 to 599 get no tolerance at all.
                const int neighbour =
                    offset < 3 ? std::max(column - 1, 0) : std::min(column + 1, 3);
                EXPECT_TRUE(rgba(x, y) == source(row, column) ||
                            rgba(x, y) == source(row, neighbour));
            }
        }
    // The same through Tk's own script interface.
    EXPECT_EQ(eval(state.imgphoto1 + " get 160 10"), "50 200 7");
    // x 460 lies in column 3, where alpha is 0, and x 310 in column 2, where it is 1. Tk calls
    // just the first transparent, so an alpha of 1 must not be rounded away.
    EXPECT_EQ(eval(state.imgphoto1 + " transparency get 460 10"), "1");
    EXPECT_EQ(eval(state.imgphoto1 + " transparency get 310 10"), "0");
}

TEST_F(previewtest, FailedStepKeepsThePreviousPreview) {
    usepicture(800, 400);
    ASSERT_TRUE(reload1(state));
    update();
    // The probe is drawn once for all cases, so a rebuild in one of them fails that case's check
    // and those after it.
    markcanvas();
    const std::string photo = state.imgphoto1;
    auto unchanged = [&] {
        update();
        EXPECT_TRUE(samecanvas());
        EXPECT_EQ(state.imgphoto1, photo);
        EXPECT_NE(eval("lsearch -exact [image names] " + photo), "-1");
        EXPECT_EQ(canvasoption("-width"), "600");
    };

    struct failcase {
        const char* what;
        // Runs after the height field and the message log have been reset, so whatever it sets is
        // what reload1 sees.
        std::function<void()> arrange;
        bool throws;
        std::vector<std::string> messages;
    };
    // A size error is reported to the user and gives nullopt; the other cases throw. A blank
    // height field throws as well, while an empty one means the picture's own height.
    const std::vector<failcase> cases = {
        {"missing file", [&] { settext(interp, widget::txtbox1, folder / "none.png"); }, true, {}},
        {"empty path", [&] { settext(interp, widget::txtbox1, ""); }, true, {}},
        {"no picture",
         [&] {
             zarveltest::writebytes(folder / "text.png", std::string("not a picture"));
             settext(interp, widget::txtbox1, folder / "text.png");
         },
         true,
         {}},
        {"height error", [&] { usepicture(804, 403); }, false, {heighterror}},
        // Too wide for one preview row: the resize refuses a zero height,
        // after the warning.
        {"zero preview height", [&] { usepicture(700, 1); }, true, {widewarning}},
        {"no number in height field",
         [&] {
             usepicture(600, 300);
             setheightfield("12a");
         },
         true,
         {}},
        {"blank height field",
         [&] {
             usepicture(600, 300);
             setheightfield(" ");
         },
         true,
         {}},
    };
    for (const failcase& c : cases) {
        SCOPED_TRACE(c.what);
        setheightfield("");
        clearmessages();
        c.arrange();
        if (c.throws)
            EXPECT_ANY_THROW(reload1(state));
        else
            EXPECT_FALSE(reload1(state));
        // The path is taken over even when the step fails; the preview and its photo are not.
        EXPECT_EQ(state.fname1, gettext(interp, widget::txtbox1));
        EXPECT_EQ(messages(), c.messages);
        unchanged();
    }
}

TEST_F(previewtest, MarkerRows) {
    struct markercase {
        std::int64_t width, height;
        std::string heightfield;
        std::string coords;
    };
    // The row is the field divided by the picture's height, times the preview's height, cut to an
    // integer, plus 2. For 164 of 400 the quotient 0.41 times 300 falls just below 123 in floating
    // point, so the row is 122 + 2 = 124. For 100 of 281 the preview is 299 high: 106.4 becomes
    // 106, and the row 108.
    const std::vector<markercase> cases = {
        {800, 400, "164", "0.0 124.0 600.0 124.0"},
        // The quotient first: 55 / 300 * 300 lies just below 55.
        {600, 300, "55", "0.0 56.0 600.0 56.0"},
        {800, 400, "0", "0.0 2.0 600.0 2.0"},
        {600, 300, "300", "0.0 302.0 600.0 302.0"},
        {600, 300, "-5", "0.0 -3.0 600.0 -3.0"},
        {100, 281, "100", "0.0 108.0 106.0 108.0"},
    };
    for (const markercase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " field '" +
                     c.heightfield + "'");
        usepicture(c.width, c.height);
        setheightfield(c.heightfield);
        // No reload1 comes before it: setheight1 redoes the preview itself, which is why the row
        // fits the new picture and the marker of the case before is gone.
        setheight1(state);
        EXPECT_THAT(markerrows(), ElementsAre(c.coords));
        // find all lists items from the bottom up, so taking the last one also checks that the
        // marker lies over the image.
        EXPECT_EQ(eval(".canvas1 itemcget [lindex [.canvas1 find all] end] -fill"), "red");
        EXPECT_EQ(eval(".canvas1 itemcget [lindex [.canvas1 find all] end] -width"), "4.0");
    }

    // No marker with an empty field or after a size error; a rebuild by the
    // preview step alone drops the marker.
    usepicture(600, 300);
    setheightfield("");
    setheight1(state);
    EXPECT_THAT(markerrows(), IsEmpty());
    setheightfield("100");
    setheight1(state);
    EXPECT_EQ(markerrows().size(), 1u);
    // 403 is over the height limit, so the step stops before the canvas is replaced and the line
    // for 100 stays. The reload1 call below fails in the same way.
    setheightfield("403");
    setheight1(state);
    EXPECT_EQ(markerrows().size(), 1u) << "a size error leaves the old marker";
    reload1(state);
    EXPECT_EQ(markerrows().size(), 1u);
    setheightfield("");
    reload1(state);
    EXPECT_THAT(markerrows(), IsEmpty());
}

TEST_F(previewtest, TypedKeysDrawTheMarkerOneKeyBehind) {
    usepicture(600, 300);
    ASSERT_TRUE(reload1(state));
    // Tk sends key events to the window that has the focus, so the field must have it before the
    // first key.
    eval("focus -force .txtbox1h1");
    update();
    struct keycase {
        const char* keysym;
        const char* fieldafter;
        std::vector<std::string> marker;
    };
    // The marker is drawn from the field as it was before the key went in. Key 2 finds 1 in the
    // field and gives row 1 + 2 = 3; key 0 finds 12 and gives 14. Return adds no character, so it
    // finds 120 and gives 122. The first key finds an empty field and draws nothing.
    const std::vector<keycase> keys = {
        {"1", "1", {}},
        {"2", "12", {"0.0 3.0 600.0 3.0"}},
        {"0", "120", {"0.0 14.0 600.0 14.0"}},
        {"Return", "120", {"0.0 122.0 600.0 122.0"}},
    };
    for (const keycase& key : keys) {
        SCOPED_TRACE(key.keysym);
        // Photo name and probe are taken anew for each key, because the key before has replaced
        // both canvas and photo.
        const std::string photo = state.imgphoto1;
        markcanvas();
        tclcall(interp,
                {"event", "generate", widget::txtbox1h1, "<KeyPress>", "-keysym", key.keysym});
        update();
        EXPECT_EQ(gettext(interp, widget::txtbox1h1), key.fieldafter);
        EXPECT_FALSE(samecanvas()) << "each key rebuilds the preview";
        EXPECT_NE(state.imgphoto1, photo);
        EXPECT_EQ(markerrows(), key.marker);
    }
    EXPECT_THAT(messages(), IsEmpty());
}

} // namespace
