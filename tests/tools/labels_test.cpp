// Tests of anpr-eval's labels.csv reader: the format, the optional layout
// column, the header as spreadsheets save it, bad lines named, quotes, and
// plates grouped by photo.

#include "labels.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace anpr::eval;

TEST(Labels, ReadsTheFolderFormat) {
    // Shuffled columns, a hand-written note with a bare comma, a quoted text,
    // CRLF endings and a blank line: all of it seen in labels files.
    std::istringstream in(
        "text,file,x,y,w,h,layout,note\r\n"
        "AB123CD,a.jpg,10,20,100,25,AA999AA,clear\r\n"
        "\r\n"
        "\"ZA 151YM\",b.jpg,0,0,70,49,two-line,square plate, text from the file name\r\n"
        "M5XSX,c.jpg,396,340,203,46,other,\n");
    std::vector<label> labels;
    std::string error;
    ASSERT_TRUE(read_labels(in, labels, error)) << error;
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].file, "a.jpg");
    EXPECT_EQ(labels[0].text, "AB123CD");
    EXPECT_EQ(labels[0].layout, "AA999AA");
    EXPECT_EQ(labels[0].line, 2);
    EXPECT_EQ(labels[0].where.x, 10);
    EXPECT_EQ(labels[0].where.y, 20);
    EXPECT_EQ(labels[0].where.w, 100);
    EXPECT_EQ(labels[0].where.h, 25);
    // The surrounding quotes are dropped and the inner space is kept, so the text is not squeezed
    // into a key here.
    EXPECT_EQ(labels[1].text, "ZA 151YM");
    EXPECT_EQ(labels[1].line, 4);
    // The last row ends in an empty note field and a bare LF after CRLF rows, and it is still read
    // in full.
    EXPECT_EQ(labels[2].where.w, 203);
}

// With no layout column in the header, each label's layout comes back as an empty string rather
// than as an error.
TEST(Labels, LayoutColumnIsOptional) {
    std::istringstream in("file,text,x,y,w,h\nx.png,AB123CD,1,2,3,4\n");
    std::vector<label> labels;
    std::string error;
    ASSERT_TRUE(read_labels(in, labels, error)) << error;
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].layout, "");
}

TEST(Labels, HeaderAsSpreadsheetsSaveIt) {
    // A byte-order mark before the header and column names in any case, as
    // spreadsheet programs write them; the mark is skipped on the first line
    // only, so a data row starting with the same bytes keeps them.
    const std::string bom = "\xEF\xBB\xBF";
    const std::string row = "a.jpg,AB123CD,1,2,30,10,AA999AA\n";
    struct header_case {
        std::string csv;
        std::string file;    // the label's file
        std::string layout;  // and layout
    } cases[] = {
        {bom + "file,text,x,y,w,h,layout\r\n" + row, "a.jpg", "AA999AA"},
        {bom + "text,file,x,y,w,h\n" + "AB123CD,a.jpg,1,2,30,10\n", "a.jpg", ""},
        {"File,Text,X,Y,W,H,Layout\n" + row, "a.jpg", "AA999AA"},
        {bom + "FILE, Text ,x,Y,w,H,LAYOUT,Note\n" + row, "a.jpg", "AA999AA"},
        {"file,text,x,y,w,h\n" + bom + "b.jpg,AB123CD,1,2,30,10\n", bom + "b.jpg", ""},
    };
    for (const header_case &c : cases) {
        std::istringstream in(c.csv);
        std::vector<label> labels;
        std::string error;
        // A plain failure and continue, rather than ASSERT, lets the remaining header cases run
        // and keeps labels[0] from being indexed when the read gave nothing.
        if (!read_labels(in, labels, error) || labels.size() != 1) {
            ADD_FAILURE() << c.csv << "gives " << labels.size() << " labels: " << error;
            continue;
        }
        EXPECT_EQ(labels[0].file, c.file) << c.csv;
        EXPECT_EQ(labels[0].text, "AB123CD") << c.csv;
        EXPECT_EQ(labels[0].layout, c.layout) << c.csv;
        EXPECT_EQ(labels[0].where.h, 10) << c.csv;
        EXPECT_EQ(labels[0].line, 2) << c.csv;
    }
}

TEST(Labels, BadFilesNameTheLine) {
    const std::string header = "file,text,x,y,w,h,layout\n";
    const std::string good = "a.jpg,AB123CD,1,2,30,10,AA999AA\n";
    struct bad_case {
        std::string csv;
        std::string expected;  // a piece of the message
    } cases[] = {
        {"", "line 1: the file is empty"},
        {"file,text,x,y,w\n" + good, "line 1: the header has no column \"h\""},
        {header + good + "b.jpg,AB123CD,abc,2,30,10,AA999AA\n", "line 3: x is not a whole number: \"abc\""},
        {header + good + "b.jpg,AB123CD,1,2,30\n", "line 3: the row has 5 fields; column \"h\" is missing"},
        {header + "b.jpg,AB123CD,1,2,0,10,AA999AA\n", "line 2: the box needs"},
        {header + "b.jpg,AB123CD,-1,2,5,10,AA999AA\n", "line 2: the box needs"},
        {header + "b.jpg,,1,2,5,10,AA999AA\n", "line 2: the plate text of b.jpg is empty"},
        {header + ",AB123CD,1,2,5,10,AA999AA\n", "line 2: the file name is empty"},
        {header + "b.jpg,AB123CD,1,2,99999999999,10,AA999AA\n", "line 2: w is not a whole number"},
        {header + "b.jpg,AB123CD,1.5,2,5,10,AA999AA\n", "line 2: x is not a whole number"},
        {header + "\n\nb.jpg,\"AB123CD,1,2,5,10,AA999AA\n", "line 4: a quoted field is not closed"},
    };
    for (const bad_case &c : cases) {
        std::istringstream in(c.csv);
        // The vector starts with one element so that the check below proves a failed read empties
        // the output rather than only leaving it untouched.
        std::vector<label> labels(1);
        std::string error;
        EXPECT_FALSE(read_labels(in, labels, error)) << c.csv;
        EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
        EXPECT_TRUE(labels.empty()) << "a failed read must not leave half the rows";
    }
}

// An empty line gives one empty field, a trailing comma gives a trailing empty field, and a
// doubled quote inside a quoted field becomes one quote.
TEST(Labels, SplitHandlesQuotes) {
    struct split_case {
        std::string line;
        std::vector<std::string> fields;
    } cases[] = {
        {"", {""}},
        {"a,,b,", {"a", "", "b", ""}},
        {"\"a,b\",c", {"a,b", "c"}},
        {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
    };
    for (const split_case &c : cases) {
        std::vector<std::string> fields;
        std::string error;
        ASSERT_TRUE(split_csv_line(c.line, fields, error)) << c.line;
        EXPECT_EQ(fields, c.fields) << c.line;
    }
}

// Photos come out in order of first appearance (b.jpg before a.jpg, not sorted), and each photo's
// labels stay in input order, so the second b.jpg row is labels[1].
TEST(Labels, GroupsPlatesOfOnePhoto) {
    std::vector<label> labels(3);
    labels[0].file = "b.jpg";
    labels[1].file = "a.jpg";
    labels[2].file = "b.jpg";
    labels[2].text = "second";
    std::vector<photo_labels> photos = group_by_photo(labels);
    ASSERT_EQ(photos.size(), 2u);
    EXPECT_EQ(photos[0].file, "b.jpg");
    ASSERT_EQ(photos[0].labels.size(), 2u);
    EXPECT_EQ(photos[0].labels[1].text, "second");
    EXPECT_EQ(photos[1].file, "a.jpg");
}

}  // namespace
