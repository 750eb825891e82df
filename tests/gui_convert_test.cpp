// "convert vox file" on a real window, pressed with mouse button 1: the
// fields as the converter receives them, the overwrite questions and their
// answers, the numbered names, failures, and the completion message.
#include "tests/guifixture.h"
#include "tests/testpictures.h"

#include "converter/zarvelglobe.h"
#include "frontend/tclutil.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zarvelglobegui;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A picture whose colours vary along both axes, so that the height limit,
// the thickness and "remove hide" each change the model.
zarvelglobe::picture bandedpicture() {
    zarvelglobe::picture picture;
    picture.width = 100;
    picture.height = 50;
    for (std::int64_t row = 0; row < picture.height; ++row)
        for (std::int64_t column = 0; column < picture.width; ++column) {
            // The integer division comes first, so ten rows share one red value and the bands are
            // 0, 50, 100, 150 and 200: row 27 gives 27 / 10 * 50 = 100. Multiplying first would
            // turn the bands into a slope.
            picture.rgba.push_back(static_cast<std::uint8_t>(row / 10 * 50));
            picture.rgba.push_back(static_cast<std::uint8_t>(column / 25 * 60));
            picture.rgba.push_back(120);
            picture.rgba.push_back(255);
        }
    return picture;
}

// Converts one picture in two ways: press() goes through the window, direct() calls mainfunc with
// plain numbers. The tests compare the files the two leave behind, so no stored model is needed.
class converttest : public guifixture {
  protected:
    void SetUp() override {
        guifixture::SetUp();
        // Characters that would break a script the path was pasted into.
        folder = top / "a [exit] $b {c";
        std::filesystem::create_directory(folder);
        picture = folder + "/pic.png";
        zarveltest::writepng(picture, bandedpicture());
        settext(interp, widget::txtbox1, picture);
    }

    // Joins with a plain slash, as SetUp does for the picture path. The result also goes into
    // expected message texts, which are compared character by character.
    std::string in(const std::string& name) const { return folder + "/" + name; }

    void setfields(const std::string& height, const std::string& thickness, bool removehide) {
        settext(interp, widget::txtbox1h1, height);
        settext(interp, widget::txtboxd1, thickness);
        tclcall(interp, {"set", blnhide, removehide ? "true" : "false"});
    }

    // Presses and releases mouse button 1 on "convert vox file".
    void press() {
        // Lets pending layout work finish first, so that the button has its place when the events
        // reach it.
        update();
        tclcall(interp, {"event", "generate", widget::btnrun, "<ButtonPress-1>", "-x", 5, "-y", 5});
        tclcall(interp,
                {"event", "generate", widget::btnrun, "<ButtonRelease-1>", "-x", 5, "-y", 5});
        update();
    }

    // Tcl's own list command builds the text, because it quotes the blanks, brackets and
    // unbalanced brace of the folder name as a Tcl list needs. The whole text is compared, so the
    // order of the options and the spelling of the title count too.
    std::string question(const std::string& path) {
        return tclcallstr(interp, {"list", "-title", "waring", "-message", "overwrite? " + path,
                                   "-icon", "question", "-type", "yesnocancel"});
    }
    std::string done(const std::string& path) {
        return tclcallstr(interp, {"list", "-title", "convert", "-message", "done " + path, "-icon",
                                   "info", "-type", "ok"});
    }
    void clearmessages() { eval("set ::zarveltest::messages {}"); }

    // What the converter writes for these values, or nullopt when it fails.
    std::optional<std::vector<std::uint8_t>> direct(std::int64_t heightlimit, std::int64_t d1,
                                                    bool removehide) {
        // Lies beside the window's folder, not in it, so the folder listings in the tests do not
        // change.
        const std::string path = top / "direct.vox";
        std::filesystem::remove(path);
        try {
            // Takes the fixture's picture, whatever the path field holds. A conversion_error
            // becomes nullopt; an exception of another type leaves this method and fails the test.
            zarvelglobe::mainfunc(picture, path, heightlimit, d1, removehide);
        } catch (const zarvelglobe::conversion_error&) {
            return std::nullopt;
        }
        return zarveltest::readbytes(path);
    }

    zarveltest::tempfolder top;
    std::string folder;
    std::string picture;
};

// Each case pairs field texts with the numbers they should turn into. The numbers are checked
// indirectly: the press has to write the same bytes as direct() does with them. An empty field
// stands for 99999; blanks around a number, a plus sign, leading zeros and a single underscore
// between digits are accepted, so 1_000 means 1000.
TEST_F(converttest, TheFieldsReachTheConverterAsRead) {
    struct fieldcase {
        std::string height, thickness;
        bool removehide;
        std::int64_t heightlimit, d1;
    };
    const std::vector<fieldcase> cases = {
        {"", "", false, 99999, 99999},       {"", "", true, 99999, 99999},
        {" 12 ", "+7", true, 12, 7},         {"007", "1_000", false, 7, 1000},
        {"\u0663\u0660", "3", false, 30, 3}, // Arabic-Indic digits
        {"40", "0", false, 40, 0},           {"-3", "2", true, -3, 2},
        {"20", "-1", false, 20, -1},         {"99999999999", "", false, 99999999999, 99999},
    };
    for (const fieldcase& c : cases) {
        SCOPED_TRACE("height '" + c.height + "' thickness '" + c.thickness + "'");
        // With pic.vox left from the case before, the press would ask about overwriting.
        std::filesystem::remove(in("pic.vox"));
        clearmessages();
        setfields(c.height, c.thickness, c.removehide);
        press();
        // The table does not say which conversions succeed; direct() decides. Where it fails, the
        // press must leave no message and no file.
        const auto expected = direct(c.heightlimit, c.d1, c.removehide);
        if (expected) {
            EXPECT_THAT(messages(), ElementsAreArray({done(in("pic.vox"))}));
            EXPECT_TRUE(zarveltest::readbytes(in("pic.vox")) == *expected);
        } else {
            EXPECT_THAT(messages(), IsEmpty());
            EXPECT_FALSE(zarveltest::exists(in("pic.vox")));
        }
        // The run changes no field.
        EXPECT_EQ(gettext(interp, widget::txtbox1h1), c.height);
        EXPECT_EQ(gettext(interp, widget::txtboxd1), c.thickness);
        EXPECT_EQ(gettext(interp, widget::txtbox1), picture);
    }
}

// Each case holds one text that is no number, in either field. A blank is not the same as empty:
// empty means the default, a blank ends the run. A doubled underscore fails too, though a single
// one is accepted in the test above.
TEST_F(converttest, ANumberFieldThatHoldsNoNumberEndsTheRunQuietly) {
    // An existing output shows that the run ends before any question.
    zarveltest::writebytes(in("pic.vox"), std::string("old"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"12a", ""}, {" ", ""}, {"1.5", "3"}, {"", "12a"}, {"5", " "}, {"", "0x10"}, {"1__0", ""},
    };
    for (const auto& [height, thickness] : cases) {
        SCOPED_TRACE("height '" + height + "' thickness '" + thickness + "'");
        setfields(height, thickness, false);
        press();
        EXPECT_THAT(messages(), IsEmpty());
        EXPECT_THAT(zarveltest::listfolder(folder), ElementsAreArray({"pic.png", "pic.vox"}));
        EXPECT_EQ(zarveltest::readbytes(in("pic.vox")), std::vector<std::uint8_t>({'o', 'l', 'd'}));
    }
}

// Each entry's widget command is renamed with a leading underscore and replaced by a procedure
// that logs a get and passes the call on, so the window works as before. string map puts the
// widget's name in place of the @ signs. The check box value is a variable, so a read trace does
// the logging there.
TEST_F(converttest, InputsAreReadOnceInOrderAndABadNumberStopsTheReading) {
    // Each entry's commands and the check box variable log their reads.
    eval(R"tcl(
        set ::reads {}
        foreach w {.txtbox1h1 .txtbox1 .txtboxd1} {
            rename $w _$w
            proc $w {args} [string map [list @ $w] {
                if {[lindex $args 0] eq "get"} { lappend ::reads "@ get" }
                uplevel 1 [list _@ {*}$args]
            }]
        }
        trace add variable ::blnhide read {apply {args { lappend ::reads blnhide }}}
    )tcl");
    // The order is height, path, thickness, check box. A bad height ends the run before the path
    // is read, a bad thickness before the check box is.
    const std::vector<std::pair<std::pair<std::string, std::string>, std::vector<std::string>>>
        cases = {
            {{"", ""}, {".txtbox1h1 get", ".txtbox1 get", ".txtboxd1 get", "blnhide"}},
            {{"x", ""}, {".txtbox1h1 get"}},
            {{"", "x"}, {".txtbox1h1 get", ".txtbox1 get", ".txtboxd1 get"}},
        };
    // A missing picture makes the converter fail, so nothing else is read.
    settext(interp, widget::txtbox1, in("missing.png"));
    for (const auto& [fields, reads] : cases) {
        setfields(fields.first, fields.second, false);
        eval("set ::reads {}");
        press();
        std::vector<std::string> logged;
        tclobj list(eval("set ::reads"));
        int count = 0;
        Tcl_Obj** items = nullptr;
        // The log entries contain a blank, so Tcl takes the list apart. items points into the list
        // object, which has to stay alive through the loop.
        Tcl_ListObjGetElements(interp, list.get(), &count, &items);
        for (int i = 0; i < count; ++i)
            logged.push_back(tclobj(items[i]).str());
        EXPECT_THAT(logged, ElementsAreArray(reads)) << fields.first << "|" << fields.second;
    }
}

TEST_F(converttest, ExistingOutputsAreAskedAbout) {
    struct answercase {
        const char* what;
        std::vector<std::string> existing;  // files holding "old"
        std::vector<std::string> answers;   // to the questions, in order
        std::vector<std::string> asked;     // the candidates asked about
        std::optional<std::string> written; // the file the converter wrote
    };
    // Candidates run pic.vox, pic_1.vox, pic_2.vox, and a question comes only for one that exists.
    // With pic.vox and pic_2.vox there, a single no leads to pic_1.vox, which is free and is
    // written without a further question.
    const std::vector<answercase> cases = {
        {"nothing exists", {}, {}, {}, "pic.vox"},
        {"yes replaces", {"pic.vox"}, {"yes"}, {"pic.vox"}, "pic.vox"},
        {"no moves on", {"pic.vox"}, {"no"}, {"pic.vox"}, "pic_1.vox"},
        {"no twice", {"pic.vox", "pic_1.vox"}, {"no", "no"}, {"pic.vox", "pic_1.vox"}, "pic_2.vox"},
        {"no then yes",
         {"pic.vox", "pic_1.vox"},
         {"no", "yes"},
         {"pic.vox", "pic_1.vox"},
         "pic_1.vox"},
        {"a numbered name that is free",
         {"pic.vox", "pic_2.vox"},
         {"no"},
         {"pic.vox"},
         "pic_1.vox"},
        {"cancel", {"pic.vox"}, {"cancel"}, {"pic.vox"}, std::nullopt},
        {"cancel later",
         {"pic.vox", "pic_1.vox"},
         {"no", "cancel"},
         {"pic.vox", "pic_1.vox"},
         std::nullopt},
        {"any other answer is no", {"pic.vox"}, {"ok"}, {"pic.vox"}, "pic_1.vox"},
    };
    for (const answercase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : zarveltest::listfolder(folder))
            if (name != "pic.png") std::filesystem::remove(in(name));
        for (const std::string& name : c.existing)
            zarveltest::writebytes(in(name), std::string("old"));
        clearmessages();
        // The answers have to be queued before the press, because the questions come up while it
        // runs.
        answermessages(c.answers);
        setfields("", "", false);
        press();

        std::vector<std::string> expected;
        for (const std::string& name : c.asked)
            expected.push_back(question(in(name)));
        if (c.written) expected.push_back(done(in(*c.written)));
        EXPECT_THAT(messages(), ElementsAreArray(expected));

        const auto model = direct(99999, 99999, false);
        ASSERT_TRUE(model);
        std::vector<std::string> files = {"pic.png"};
        for (const std::string& name : c.existing)
            files.push_back(name);
        // A replaced file is already in the list through c.existing; adding pic.vox again in the
        // "yes replaces" case would demand two entries of that name.
        if (c.written && std::find(files.begin(), files.end(), *c.written) == files.end())
            files.push_back(*c.written);
        std::sort(files.begin(), files.end());
        EXPECT_THAT(zarveltest::listfolder(folder), ElementsAreArray(files));
        for (const std::string& name : files) {
            if (name == "pic.png") continue;
            if (c.written && name == *c.written)
                EXPECT_TRUE(zarveltest::readbytes(in(name)) == *model) << name;
            else
                EXPECT_EQ(zarveltest::readbytes(in(name)),
                          std::vector<std::uint8_t>({'o', 'l', 'd'}))
                    << name;
        }
    }
}

// Three answers cover two presses: the first uses no and cancel, the second the last cancel. The
// third question names pic.vox again, so the numbering does not carry over from the first press.
TEST_F(converttest, EveryPressStartsAgainAtThePlainName) {
    zarveltest::writebytes(in("pic.vox"), std::string("old"));
    zarveltest::writebytes(in("pic_1.vox"), std::string("old"));
    answermessages({"no", "cancel", "cancel"});
    press();
    press();
    EXPECT_THAT(messages(), ElementsAreArray({question(in("pic.vox")), question(in("pic_1.vox")),
                                              question(in("pic.vox"))}));
}

// A check that looked for regular files alone would bring no question here.
TEST_F(converttest, AFolderInTheCandidatesPlaceCountsAsExisting) {
    std::filesystem::create_directory(in("pic.vox"));
    answermessages({"yes"});
    press();
    // The converter cannot replace a folder: no completion message.
    EXPECT_THAT(messages(), ElementsAreArray({question(in("pic.vox"))}));
    EXPECT_TRUE(std::filesystem::is_directory(in("pic.vox")));

    clearmessages();
    answermessages({"no"});
    press();
    EXPECT_THAT(messages(), ElementsAreArray({question(in("pic.vox")), done(in("pic_1.vox"))}));
    EXPECT_TRUE(zarveltest::readbytes(in("pic_1.vox")) == *direct(99999, 99999, false));
}

TEST_F(converttest, AFailingConversionLeavesTheExistingFileAndShowsNothing) {
    zarveltest::writebytes(in("notapicture.txt"), std::string("plain text"));
    for (const char* source : {"missing.png", "notapicture.txt"}) {
        SCOPED_TRACE(source);
        const std::string stem = std::filesystem::path(source).stem().string();
        zarveltest::writebytes(in(stem + ".vox"), std::string("old"));
        settext(interp, widget::txtbox1, in(source));
        clearmessages();
        // Yes permits the overwrite, so the old content found below shows that the failed
        // conversion itself left the file alone.
        answermessages({"yes"});
        press();
        EXPECT_THAT(messages(), ElementsAreArray({question(in(stem + ".vox"))}));
        EXPECT_EQ(zarveltest::readbytes(in(stem + ".vox")),
                  std::vector<std::uint8_t>({'o', 'l', 'd'}));
    }
    // The window goes on: the next press converts.
    settext(interp, widget::txtbox1, picture);
    clearmessages();
    press();
    EXPECT_THAT(messages(), ElementsAreArray({done(in("pic.vox"))}));
}

} // namespace
