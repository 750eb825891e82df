/*
 * Checks how the text of a path field is split into folder and name, and how the path of the .vox
 * output is built from them. The tables run the whole chain: folderpart and basename split the
 * path, withoutextension shortens the name, and candidatepath joins folder and short name again
 * with a number. Many inputs stand in both the Windows and the POSIX table, so the effect of
 * backslashes, drives and network shares can be read by comparing the two. The remaining tests
 * take up the default rules, the extension and the numbering on their own.
 */
#include "frontend/pathnaming.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using zarvelglobegui::basename;
using zarvelglobegui::candidatepath;
using zarvelglobegui::folderpart;
using zarvelglobegui::pathrules;
using zarvelglobegui::withoutextension;

// One path field text split and named the way the conversion does it.
struct pathcase {
    std::string path;
    // Expected folder, without the slashes before the name unless they are the root.
    std::string dirname;
    std::string base;
    std::string picname;
    // Expected candidate for number 0, which carries no number; afterone is the one for number 1.
    std::string first;
    std::string afterone;
};

// Feeds the computed folder and short name, not the expected ones, into candidatepath, so a wrong
// split shows in the candidates as well. The checks are not fatal: one bad row still reports all
// its values and the rows after it run, with the trace naming the path.
void checkcases(const std::vector<pathcase>& cases, pathrules rules) {
    for (const auto& c : cases) {
        SCOPED_TRACE("path: \"" + c.path + "\"");
        const std::string dirname = folderpart(c.path, rules);
        const std::string base = basename(c.path, rules);
        const std::string picname = withoutextension(base);
        EXPECT_EQ(dirname, c.dirname);
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(picname, c.picname);
        EXPECT_EQ(candidatepath(dirname, picname, 0, rules), c.first);
        EXPECT_EQ(candidatepath(dirname, picname, 1, rules), c.afterone);
    }
}

TEST(pathnaming, windowsRules) {
    // The run of slashes before the name is dropped, so "C:/pics//cat.png" has the folder
    // "C:/pics"; after a drive or a share prefix it is the root and stays. A path that ends in a
    // slash, or is only a drive or a share, has an empty name, and its candidates are then just
    // ".vox" and "_1.vox" behind the folder.
    checkcases(
        {
            {"C:/pics/cat.png", "C:/pics", "cat.png", "cat", "C:/pics/cat.vox",
             "C:/pics/cat_1.vox"},
            {"C:\\pics\\cat.png", "C:\\pics", "cat.png", "cat", "C:\\pics/cat.vox",
             "C:\\pics/cat_1.vox"},
            {"C:/pics/cat.tar.png", "C:/pics", "cat.tar.png", "cat.tar", "C:/pics/cat.tar.vox",
             "C:/pics/cat.tar_1.vox"},
            {"C:/pics/cat.jpg", "C:/pics", "cat.jpg", "cat", "C:/pics/cat.vox",
             "C:/pics/cat_1.vox"},
            {"C:/pics/cat", "C:/pics", "cat", "cat", "C:/pics/cat.vox", "C:/pics/cat_1.vox"},
            {"C:/pics/cat.", "C:/pics", "cat.", "cat", "C:/pics/cat.vox", "C:/pics/cat_1.vox"},
            {"C:/pics/.png", "C:/pics", ".png", ".png", "C:/pics/.png.vox", "C:/pics/.png_1.vox"},
            {"C:/pics/.a.png", "C:/pics", ".a.png", ".a", "C:/pics/.a.vox", "C:/pics/.a_1.vox"},
            {"C:/my.pics/cat", "C:/my.pics", "cat", "cat", "C:/my.pics/cat.vox",
             "C:/my.pics/cat_1.vox"},
            {"C:/pics//cat.png", "C:/pics", "cat.png", "cat", "C:/pics/cat.vox",
             "C:/pics/cat_1.vox"},
            {"C:/pics/", "C:/pics", "", "", "C:/pics/.vox", "C:/pics/_1.vox"},
            {"C:/cat.png", "C:/", "cat.png", "cat", "C://cat.vox", "C://cat_1.vox"},
            // A bare drive and a bare name keep the output beside the picture.
            {"C:cat.png", "C:", "cat.png", "cat", "C:cat.vox", "C:cat_1.vox"},
            {"/cat.png", "/", "cat.png", "cat", "//cat.vox", "//cat_1.vox"},
            {"pics/cat.png", "pics", "cat.png", "cat", "pics/cat.vox", "pics/cat_1.vox"},
            {"cat.png", "", "cat.png", "cat", "cat.vox", "cat_1.vox"},
            {"", "", "", "", ".vox", "_1.vox"},

            {"C:", "C:", "", "", "C:.vox", "C:_1.vox"},
            {"d:pics\\cat.png", "d:pics", "cat.png", "cat", "d:pics/cat.vox", "d:pics/cat_1.vox"},
            {"C:\\", "C:\\", "", "", "C:\\/.vox", "C:\\/_1.vox"},
            {"C:/pics\\sub/cat.png", "C:/pics\\sub", "cat.png", "cat", "C:/pics\\sub/cat.vox",
             "C:/pics\\sub/cat_1.vox"},
            // Only a letter makes a drive.
            {"1:cat.png", "", "1:cat.png", "1:cat", "1:cat.vox", "1:cat_1.vox"},
            {"pics\\", "pics", "", "", "pics/.vox", "pics/_1.vox"},
            // Network shares: the prefix stays whole, a slash after it is its root.
            {"//server/share/a.png", "//server/share/", "a.png", "a", "//server/share//a.vox",
             "//server/share//a_1.vox"},
            {"\\\\server\\share\\pics\\a.png", "\\\\server\\share\\pics", "a.png", "a",
             "\\\\server\\share\\pics/a.vox", "\\\\server\\share\\pics/a_1.vox"},
            {"\\\\server\\share\\a.png", "\\\\server\\share\\", "a.png", "a",
             "\\\\server\\share\\/a.vox", "\\\\server\\share\\/a_1.vox"},
            {"\\/server\\share", "\\/server\\share", "", "", "\\/server\\share/.vox",
             "\\/server\\share/_1.vox"},
            // Without a share name (or a server) there is no share prefix.
            {"//server/", "//server", "", "", "//server/.vox", "//server/_1.vox"},
            {"//server", "//", "server", "server", "///server.vox", "///server_1.vox"},
            // Nothing but slashes is a root and keeps them all.
            {"/", "/", "", "", "//.vox", "//_1.vox"},
            {"///", "///", "", "", "////.vox", "////_1.vox"},
            {"\\\\\\", "\\\\\\", "", "", "\\\\\\/.vox", "\\\\\\/_1.vox"},
            {"///cat.png", "///", "cat.png", "cat", "////cat.vox", "////cat_1.vox"},
            // Dropped text in braces is split unchanged.
            {"{C:/pics/cat.png}", "{C:/pics", "cat.png}", "cat", "{C:/pics/cat.vox",
             "{C:/pics/cat_1.vox"},
            {"C:/\u5199\u771F/\u732B.png", "C:/\u5199\u771F", "\u732B.png", "\u732B",
             "C:/\u5199\u771F/\u732B.vox", "C:/\u5199\u771F/\u732B_1.vox"},
        },
        pathrules::windows);
}

// Only the forward slash separates here, and drives and shares mean nothing. "C:" is therefore a
// plain folder that gets a slash in the join, "C:/cat.vox", where the Windows rules give
// "C:cat.vox".
TEST(pathnaming, posixRules) {
    // Slashes are dropped only directly before the name: "/home//pics///cat.png" keeps the double
    // slash inside "/home//pics". A path of slashes alone keeps them all, and the join adds one
    // more.
    checkcases(
        {
            {"C:/pics/cat.png", "C:/pics", "cat.png", "cat", "C:/pics/cat.vox",
             "C:/pics/cat_1.vox"},
            // A backslash is part of a name, so this is one file name.
            {"C:\\pics\\cat.png", "", "C:\\pics\\cat.png", "C:\\pics\\cat", "C:\\pics\\cat.vox",
             "C:\\pics\\cat_1.vox"},
            {"C:/pics/cat.tar.png", "C:/pics", "cat.tar.png", "cat.tar", "C:/pics/cat.tar.vox",
             "C:/pics/cat.tar_1.vox"},
            {"C:/pics/.a.png", "C:/pics", ".a.png", ".a", "C:/pics/.a.vox", "C:/pics/.a_1.vox"},
            {"C:/pics//cat.png", "C:/pics", "cat.png", "cat", "C:/pics/cat.vox",
             "C:/pics/cat_1.vox"},
            {"C:/pics/", "C:/pics", "", "", "C:/pics/.vox", "C:/pics/_1.vox"},
            // "C:" is an ordinary folder name here.
            {"C:/cat.png", "C:", "cat.png", "cat", "C:/cat.vox", "C:/cat_1.vox"},
            {"C:cat.png", "", "C:cat.png", "C:cat", "C:cat.vox", "C:cat_1.vox"},
            {"C:", "", "C:", "C:", "C:.vox", "C:_1.vox"},
            {"/cat.png", "/", "cat.png", "cat", "//cat.vox", "//cat_1.vox"},
            {"pics/cat.png", "pics", "cat.png", "cat", "pics/cat.vox", "pics/cat_1.vox"},
            {"cat.png", "", "cat.png", "cat", "cat.vox", "cat_1.vox"},
            {"", "", "", "", ".vox", "_1.vox"},
            {"a/b\\c.png", "a", "b\\c.png", "b\\c", "a/b\\c.vox", "a/b\\c_1.vox"},
            {"pics\\", "", "pics\\", "pics\\", "pics\\.vox", "pics\\_1.vox"},
            // No share prefix: the server and share are ordinary folders.
            {"//server/share/a.png", "//server/share", "a.png", "a", "//server/share/a.vox",
             "//server/share/a_1.vox"},
            {"\\\\server\\share\\a.png", "", "\\\\server\\share\\a.png", "\\\\server\\share\\a",
             "\\\\server\\share\\a.vox", "\\\\server\\share\\a_1.vox"},
            {"/", "/", "", "", "//.vox", "//_1.vox"},
            {"///", "///", "", "", "////.vox", "////_1.vox"},
            {"///cat.png", "///", "cat.png", "cat", "////cat.vox", "////cat_1.vox"},
            {"/home//pics///cat.png", "/home//pics", "cat.png", "cat", "/home//pics/cat.vox",
             "/home//pics/cat_1.vox"},
            {"{/pics/cat.png}", "{/pics", "cat.png}", "cat", "{/pics/cat.vox", "{/pics/cat_1.vox"},
        },
        pathrules::posix);
}

TEST(pathnaming, nativeRulesArePosixHere) {
#ifndef _WIN32
    // The rules argument is left out, so these two lines test its default. Under the Windows rules
    // they would give "C:\pics" and "C:cat.vox". On Windows the test is empty and passes.
    EXPECT_EQ(folderpart("C:\\pics\\cat.png"), "");
    EXPECT_EQ(candidatepath("C:", "cat", 0), "C:/cat.vox");
#endif
}

// The last dot starts an extension only if something other than a dot stands before it. "..png"
// has only a dot there and stays whole, while "..a.b" becomes "..a". Just one dot is taken, so
// "a..." becomes "a..". A name that is not empty thus never loses all its text.
TEST(pathnaming, extensionStartsAtTheLastDotAfterOtherText) {
    const std::pair<std::string, std::string> cases[] = {
        {"cat.png", "cat"}, {"cat.tar.png", "cat.tar"},
        {"cat.", "cat"},    {"a..b", "a."},
        {"a...", "a.."},    {".png", ".png"},
        {".a.png", ".a"},   {"..png", "..png"},
        {"..a.b", "..a"},   {".", "."},
        {"..", ".."},       {"...", "..."},
        {"cat", "cat"},     {"", ""},
    };
    for (const auto& [name, stem] : cases) {
        EXPECT_EQ(withoutextension(name), stem) << "name: \"" << name << "\"";
    }
}

TEST(pathnaming, numberedCandidatesAreBuiltOnThePlainName) {
    // The number is written without padding and replaces no earlier one: 2 gives "cat_2", not
    // "cat_1_2". These folders are neither a bare drive nor a share, so both rule sets must agree.
    for (const auto rules : {pathrules::windows, pathrules::posix}) {
        EXPECT_EQ(candidatepath("C:/pics", "cat", 0, rules), "C:/pics/cat.vox");
        EXPECT_EQ(candidatepath("C:/pics", "cat", 1, rules), "C:/pics/cat_1.vox");
        EXPECT_EQ(candidatepath("C:/pics", "cat", 2, rules), "C:/pics/cat_2.vox");
        EXPECT_EQ(candidatepath("C:/pics", "cat", 3, rules), "C:/pics/cat_3.vox");
        EXPECT_EQ(candidatepath("C:/pics", "cat", 10, rules), "C:/pics/cat_10.vox");
        EXPECT_EQ(candidatepath("", "cat", 3, rules), "cat_3.vox");
    }
}

} // namespace
