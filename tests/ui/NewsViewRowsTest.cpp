// Where the news list's rows lie and which links it opens, without a list.

#include "ui/NewsView.h"

#include <gtest/gtest.h>

// Rows are 108 apart and start at 8: row 1 begins at 116, row 2 at 224, and three items end at
// 332, where the answer becomes -1. The margin above the first card, 0 to 7, still counts as row
// 0, while a y far above it or an empty list gives -1.
TEST (NewsViewRowsTest, RowsAreBandsFromTheTopWithGapsAndMargins)
{
    struct Case
    {
        int y, items, row;
    };

    const Case cases[] = {
        { 0, 3, 0 },
        { 7, 3, 0 },
        { 8, 3, 0 },
        { 104, 3, 0 },
        { 115, 3, 0 }, // the gap below a card is its row's
        { 116, 3, 1 },
        { 223, 3, 1 },
        { 224, 3, 2 },
        { 331, 3, 2 },
        { 332, 3, -1 },
        { 2000, 3, -1 },
        { 0, 0, -1 },
        { -200, 3, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NewsView::rowAt (c.y, c.items), c.row) << "y " << c.y << ", " << c.items << " items";
}

// The scheme must match exactly: capitals or a leading space are refused, not tidied up first.
TEST (NewsViewRowsTest, OnlySecureWebLinksOpen)
{
    struct Case
    {
        const char* url;
        bool opens;
    };

    const Case cases[] = {
        { "https://velmora.com/news/1", true },
        { "http://velmora.com/news/1", false },
        { "HTTPS://velmora.com", false },
        { " https://velmora.com", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NewsView::isOpenableLink (c.url), c.opens) << c.url;
}
