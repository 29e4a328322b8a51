// The output module's speech: a message rendered by the library in one
// thread, piece by piece between its marks, and played in small blocks by
// another, which reports what is heard as the protocol's events.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "speechd/ssml.h"
#include "ultra/playback.h"

struct textalk_handle;

namespace speechd {

// The server's settings for the next messages, as it sends them.
struct Settings {
    int rate = 0, pitch = 0, pitch_range = 0, volume = 0;  // -100 to 100
    std::string punctuation = "none";                      // none, some, most, all
    bool spelling = false;
    std::string capitals = "none";  // none, spell, icon
    std::string voice = "male1";    // the symbolic voice
    std::string synthesis_voice;    // one of voice_names, or empty
};

// The voices, by the library's "speech" setting.
inline const char *const voice_names[] = {"samples", "smooth", "diphone"};

// What to say and how: a message's pieces, or characters said by name.
struct Message {
    std::vector<Piece> pieces;
    bool by_name = false;  // each text piece is a character or a key's word
    Settings settings;
};

class Speaker {
public:
    // `emit` writes one event line group; `log` a line for the module's log.
    Speaker(std::function<void(const std::string &)> emit, std::function<void(const std::string &)> log);
    ~Speaker();
    Speaker(const Speaker &) = delete;
    Speaker &operator=(const Speaker &) = delete;

    // Where the sound goes; false and *error when it cannot be opened.
    bool open_audio(const std::string &method, const std::string &device, std::string *error);
    // True from speak until the message's last event has been written.
    bool speaking();
    // Starts a message; its events follow from the playing thread.
    void speak(Message message);
    // Stop at once with the STOP event, or at the next mark with PAUSE.
    void stop();
    void pause();
    // Stops and waits for the threads to end.
    void finish();

private:
    struct Item;
    void render(Message message);
    void play();
    bool push(Item item);  // false once stopping
    void end_message(const std::string &event);

    std::function<void(const std::string &)> emit_, log_;
    std::string method_, device_;
    std::unique_ptr<ultra::Playback> playback_;
    textalk_handle *handle_ = nullptr;

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    std::size_t queued_frames_ = 0;
    bool stopping_ = false, pausing_ = false, speaking_ = false;
    unsigned rate_ = 0;  // frames per second of the message being played
    std::thread renderer_, player_;
};

}  // namespace speechd
