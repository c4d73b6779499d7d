// Paged output: counting on a terminal, the prompt after a page, and the -p / -c set-up.
#include <cstdio>
#include <string>

#include "fixture.h"
#include "front/front.h"

namespace {

// The prompt has no line end, so the cursor stays on its line and the eraser can move back over
// it.
const std::string prompt = "Press any key for next page...";
// One backspace more than the prompt's 30 characters.
const std::string eraser(31, '\b');

using Pager = CoreTest;

// Writes lines "1".."n", each followed by a tick, and returns what came out.
std::string tick_lines(int n) {
    fake::Capture capture;
    for (int i = 1; i <= n; ++i) {
        // The tick comes after the line has been written, so a prompt due now appears below that
        // line.
        std::printf("%d\n", i);
        pager_tick();
    }
    capture.stop();
    return capture.out;
}

// Four rows leave three lines a page, one row being kept for the prompt. Seven lines give prompts
// after 3 and 6, and one line is left in the count.
TEST_F(Pager, PromptFollowsEachFullPage) {
    platform.terminal = true;
    platform.rows = 4;
    pager_enable();
    EXPECT_EQ(paging_enabled, 1);
    EXPECT_EQ(page_length, 3);
    std::string out = tick_lines(7);
    EXPECT_EQ(out, "1\n2\n3\n" + prompt + eraser + "4\n5\n6\n" + prompt + eraser + "7\n");
    EXPECT_EQ(platform.keys_read, 2);
    EXPECT_EQ(page_line_count, 1);
}

TEST_F(Pager, TwentyFiveRowsGiveTwentyFourLinesAPage) {
    platform.terminal = true;
    pager_enable();
    std::string out = tick_lines(24);
    EXPECT_EQ(out.substr(out.size() - prompt.size() - eraser.size()), prompt + eraser);
    // The 3 is the length of "24\n": the first prompt must start right behind that line.
    EXPECT_EQ(out.find(prompt), out.find("24\n") + 3);
    EXPECT_EQ(platform.keys_read, 1);
}

// Paging is switched on by hand here, so it is the missing terminal alone that holds back count
// and prompt.
TEST_F(Pager, NothingIsCountedWhenNotATerminal) {
    platform.terminal = false;
    paging_enabled = 1;
    page_length = 2;
    pager_enable();
    EXPECT_EQ(page_length, 2) << "-p changes nothing";
    std::string out = tick_lines(10);
    EXPECT_EQ(out.find(prompt), std::string::npos);
    EXPECT_EQ(page_line_count, 0);
    EXPECT_EQ(platform.keys_read, 0);
}

// Ticks are counted even with paging off. Enabling sets the count to zero, so the first page is a
// full one.
TEST_F(Pager, CountRunsOnWhilePagingIsOffAndEnableResetsIt) {
    platform.terminal = true;
    tick_lines(5);
    EXPECT_EQ(page_line_count, 5);
    pager_enable();
    EXPECT_EQ(page_line_count, 0);
    tick_lines(3);
    pager_disable();
    EXPECT_EQ(paging_enabled, 0);
    EXPECT_EQ(page_line_count, 3) << "-c keeps the count";
    EXPECT_EQ(page_length, 24) << "-c keeps the page length";
    EXPECT_EQ(tick_lines(30).find(prompt), std::string::npos);
}

TEST_F(Pager, ScreensOfTwoRowsOrFewerTurnPagingOff) {
    platform.terminal = true;
    // Paging is on before the first row, which makes the two-row case prove that it gets switched
    // off.
    pager_enable();
    const struct {
        uint8_t rows;
        uint16_t enabled;
    } cases[] = {{2, 0}, {3, 1}, {1, 0}, {0, 0}, {255, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        platform.rows = c.rows;
        pager_enable();
        EXPECT_EQ(paging_enabled, c.enabled);
        if (c.enabled) {
            EXPECT_EQ(page_length, c.rows - 1);
        }
    }
}

} // namespace
