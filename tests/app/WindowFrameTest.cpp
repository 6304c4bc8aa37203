#include "app/WindowFrame.h"

#include <gtest/gtest.h>

namespace vesmar {
namespace {

// Qt's coordinates: y grows downwards, so "top" is the smaller y.
TEST(WindowFrame, FitsTheFrameIntoTheVisibleArea)
{
    const QRect visible(0, 25, 1440, 875);
    const QSize minimum(760, 460);
    struct Case {
        const char* name;
        QRect frame;
        QSize minimum;
        QRect expected;
    };
    const Case cases[] = {
        {"inside stays as it is", QRect(100, 100, 900, 520), minimum, QRect(100, 100, 900, 520)},
        {"too wide takes the visible width", QRect(200, 100, 2000, 520), minimum, QRect(0, 100, 1440, 520)},
        {"right of the area moves left", QRect(1440 + 300, 100, 900, 520), minimum, QRect(540, 100, 900, 520)},
        {"below the area moves up", QRect(100, 2000, 900, 520), minimum, QRect(100, 380, 900, 520)},
        {"above the area moves down", QRect(100, -300, 900, 520), minimum, QRect(100, 25, 900, 520)},
        {"smaller than the minimum grows", QRect(100, 100, 300, 200), minimum, QRect(100, 100, 760, 460)},
        {"minimum wider than the area keeps the left edge", QRect(300, 100, 900, 520), QSize(1600, 460),
         QRect(0, 100, 1600, 520)},
        {"minimum taller than the area keeps the top edge", QRect(100, 300, 900, 520), QSize(760, 1000),
         QRect(100, 25, 900, 1000)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowFrame::fit(c.frame, c.minimum, visible), c.expected) << c.name;
}

} // namespace
} // namespace vesmar
