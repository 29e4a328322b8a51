// The -v text while a card is open, with a fake card: on a device each
// string shows as soon as it has been heard, and so does each line end;
// recording into a file, the text goes out with the pieces of the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "parse/output.h"
#include "parse/out_buffer.h"
#include "parse/scanner.h"
#include "tests/card/fake_card.h"

namespace {

// The program's output on a pipe; written() is what has reached it so far.
class TextWithACard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(pipe2(fds_, O_NONBLOCK), 0);
        output_to(fds_[1]);
        verbose = 1;
        no_ultra = 0;
    }
    void TearDown() override
    {
        Output.used = 0;
        close(fds_[0]);
        close(fds_[1]);
        output_to(STDOUT_FILENO);
        verbose = 0;
        no_ultra = 1;
        fake_card_realtime = true;
    }
    std::string written()
    {
        std::string s;
        char buf[256];
        for (ssize_t n; (n = read(fds_[0], buf, sizeof buf)) > 0;)
            s.append(buf, static_cast<std::size_t>(n));
        return s;
    }

    int fds_[2] = {-1, -1};
};

TEST_F(TextWithACard, OnADeviceEachStringAndLineEndShowsOnceHeard)
{
    fake_card_realtime = true;
    outstring("HHEHlOW ");
    EXPECT_EQ(written(), "HHEHlOW ");
    outstring("");
    EXPECT_EQ(written(), "");
    outchar('\n');
    EXPECT_EQ(written(), "\n");
    outstring("wERld ");
    outstring("AX");
    EXPECT_EQ(written(), "wERld AX");
}

TEST_F(TextWithACard, RecordingIntoAFileTheTextGoesWithThePieces)
{
    fake_card_realtime = false;
    outstring("HHEHlOW ");
    outchar('\n');
    outstring("wERld ");
    EXPECT_EQ(written(), "") << "written before its piece of the file";
    flush_output();  // what the program gives the card for its pieces
    EXPECT_EQ(written(), "HHEHlOW \nwERld ");
}

}  // namespace
