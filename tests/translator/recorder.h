// A fixture that records every string handed to outstring.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Strings = std::vector<std::string>;

// While a test of this fixture runs, every string handed to outstring is
// recorded, empty ones included, and nothing is spoken or written.
class Recorder : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The strings recorded since the last call.
    static Strings take();

    // The bytes that `speak` writes with -v while nobody listens, when the
    // matcher puts its outputs into the output buffer itself.
    static std::string written(const std::function<void()> &speak);
};

// The blank-padded word buffer for a word.
inline std::string buffer(const std::string &word)
{
    return " " + word + " ";
}
