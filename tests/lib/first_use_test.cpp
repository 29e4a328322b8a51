// The library's very first calls in a process, made by several threads at
// once: the environment and every table read on first use are read once,
// safely (ThreadSanitizer, in CI, reports the race otherwise).
#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <textalk.h>

namespace {

int append(void *user, const char *bytes, size_t length)
{
    static_cast<std::string *>(user)->append(bytes, length);
    return 0;
}

int count(void *user, const int16_t *, size_t samples)
{
    *static_cast<size_t *>(user) += samples;
    return 0;
}

TEST(FirstUse, FromManyThreadsAtOnce)
{
    // the voice of this build, through the environment the calls read first
    setenv("TEXTALK_VOICE", TEXTALK_TEST_VOICE, 0);
    constexpr int threads = 6;
    std::barrier start(threads);
    std::vector<std::string> said(threads);
    std::vector<size_t> samples(threads, 0);
    std::vector<int> status(threads, -1);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            start.arrive_and_wait();
            textalk_handle *handle = nullptr;
            status[t] = textalk_new(&handle);
            if (status[t] == TEXTALK_OK)
                status[t] = textalk_set(handle, "voice", "");
            const std::string text = "Dr. Smith paid $3.50.\n";
            if (status[t] == TEXTALK_OK)
                status[t] = textalk_translate(handle, text.data(), text.size(), append, &said[t]);
            // the voice from TEXTALK_VOICE, as the environment gives it
            if (status[t] == TEXTALK_OK)
                status[t] = textalk_render(handle, text.data(), text.size(), count, &samples[t]);
            textalk_free(handle);
        });
    for (std::thread &thread : running)
        thread.join();
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(status[t], TEXTALK_OK) << t;
        EXPECT_EQ(said[t], said[0]) << t;
        EXPECT_EQ(samples[t], samples[0]) << t;
    }
    EXPECT_FALSE(said[0].empty());
    EXPECT_GT(samples[0], 0u);
}

}  // namespace
