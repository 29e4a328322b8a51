// Rendering ahead of the sound, and playing it in blocks of a few
// milliseconds so that a stop is heard at once and marks are reported when
// the sound reaches them.
#include "speechd/speaker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "textalk.h"

namespace speechd {

// One entry of the queue from render to play. Marks and the end travel in the same queue as the
// samples, so their place in it tells play where in the sound they fall; their frames stay empty.
struct Speaker::Item {
    enum class Kind { samples, mark, end };
    Kind kind = Kind::samples;
    std::vector<std::int16_t> frames;
    std::string name;  // of a mark
};

namespace {

constexpr unsigned Block_ms = 5;      // played at a time: the longest a stop waits
constexpr unsigned Ahead_s = 10;      // the most rendered ahead of the sound
constexpr unsigned Letter_gap_ms = 100;  // between the characters of spelt text
constexpr double Min_wpm = 80, Max_wpm = 450;

// The library's speed at its default rate, in words a minute.
double default_wpm(const std::string &speech)
{
    return speech == "smooth" ? 198 : speech == "diphone" ? 178 : 179;
}

// The server's pitch and volume (-100 to 100) as the library's percent.
double percent_pitch(int pitch)
{
    // One octave each way: -100 gives 50, 0 gives 100 and 100 gives 200.
    return 100 * std::exp2(pitch / 100.0);
}

double percent_volume(int volume)
{
    // The server's default of 0 becomes 50 percent, which leaves room for a louder <prosody>
    // before render clamps at 100.
    return (volume + 100) / 2.0;
}

// The server's rate (-100 to 100, 0 the default) in words a minute: from the
// slowest to the fastest speed the library takes, evenly on a log scale.
double words_a_minute(int rate, double factor, double normal)
{
    // The server's rate moves from the voice's normal speed towards one edge. With normal 179,
    // rate 50 gives 179 * (450 / 179)^0.5, about 284, and rate -100 gives 80. The <prosody> factor
    // comes after that, so rate 100 with factor 1.5 makes 675, clamped to 450.
    const double edge = rate < 0 ? Min_wpm : Max_wpm;
    const double wpm = normal * std::pow(edge / normal, std::abs(rate) / 100.0) * factor;
    return std::clamp(wpm, Min_wpm, Max_wpm);
}

// A protocol line may not hold a line break.
std::string one_line(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

// Bytes in the UTF-8 character that starts with this byte. A stray continuation byte counts as 1,
// so a loop that steps by the result moves on even in malformed text.
std::size_t utf8_length(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

}  // namespace

Speaker::Speaker(std::function<void(const std::string &)> emit, std::function<void(const std::string &)> log)
    : emit_(std::move(emit)), log_(std::move(log))
{
}

Speaker::~Speaker()
{
    // Both threads must have ended before the handle is freed, as the renderer uses it; destroying
    // a std::thread that is still joinable would also end the program.
    finish();
    textalk_free(handle_);
}

bool Speaker::open_audio(const std::string &method, const std::string &device, std::string *error)
{
    // The playing thread reads method_, device_ and playback_ without the lock, so it has to be
    // gone before they change.
    finish();
    method_ = method;
    device_ = device;
    // Opened now for the default voice, so that the first message starts at once.
    playback_ = ultra::open_playback(method_, device_, textalk_sample_rate(nullptr), error);
    return playback_ != nullptr;
}

bool Speaker::speaking()
{
    std::lock_guard<std::mutex> hold(lock_);
    return speaking_;
}

// Sets a flag that play checks between blocks and push checks before queueing. Both wait on
// changed_, hence the wake-up; the 703 event comes later from the playing thread.
void Speaker::stop()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (speaking_)
        stopping_ = true;
    changed_.notify_all();
}

// Nothing is woken here, as play looks at the flag when it takes a mark from the queue. A message
// with no mark left plays to its end and reports 702, not 704.
void Speaker::pause()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (speaking_)
        pausing_ = true;
}

// Must not be called from the rendering or playing thread, since a thread cannot join itself. With
// neither thread started, or both already joined, the joins are skipped.
void Speaker::finish()
{
    stop();
    if (renderer_.joinable())
        renderer_.join();
    if (player_.joinable())
        player_.join();
}

// Ends the previous message, then prepares a fresh handle, so that no library setting carries over
// from one message to the next. If no handle can be made the message still runs: say renders
// nothing, but marks, pauses and the closing event go through.
void Speaker::speak(Message message)
{
    finish();
    textalk_free(handle_);
    handle_ = nullptr;
    if (textalk_new(&handle_) != TEXTALK_OK) {
        handle_ = nullptr;
        log_("out of memory");
    }
    {
        // The flags may be cleared only after finish, or the old threads could miss their stop.
        // speaking_ is set before the new threads start, so stop and pause work from the first
        // moment.
        std::lock_guard<std::mutex> hold(lock_);
        queue_.clear();
        queued_frames_ = 0;
        stopping_ = pausing_ = false;
        speaking_ = true;
        rate_ = textalk_sample_rate(nullptr);
    }
    // The voice first: the sample rate follows from it.
    const Settings &settings = message.settings;
    // An explicit voice counts only if it is in voice_names; otherwise the symbolic voice decides,
    // and names other than male2 and male3 get the samples.
    std::string speech = settings.synthesis_voice;
    if (std::find(std::begin(voice_names), std::end(voice_names), speech) == std::end(voice_names))
        speech = settings.voice == "male2" ? "smooth" : settings.voice == "male3" ? "diphone" : "samples";
    if (handle_ && textalk_set(handle_, "speech", speech.c_str()) != TEXTALK_OK) {
        log_("the voice \"" + speech + "\" is not available: the samples speak");
        speech = "samples";
    }
    if (handle_) {
        textalk_set(handle_, "input", "utf8");
        rate_ = textalk_sample_rate(handle_);
    }
    // The thread owns the message from here on, so `settings`, which refers into it, must not be
    // used below. The voice really chosen replaces the requested one because render takes the
    // normal speed from it. rate_ is final by now: both threads read it without the lock.
    renderer_ = std::thread([this, message = std::move(message), speech]() mutable {
        message.settings.synthesis_voice = speech;
        render(std::move(message));
    });
    player_ = std::thread([this] { play(); });
}

bool Speaker::push(Item item)
{
    std::unique_lock<std::mutex> hold(lock_);
    // The limit is checked against what is already queued, so one item longer than the limit still
    // gets in. At 16000 frames a second the renderer waits once 160000 frames are queued.
    changed_.wait(hold, [&] { return stopping_ || queued_frames_ < std::size_t{rate_} * Ahead_s; });
    if (stopping_)
        return false;
    queued_frames_ += item.frames.size();
    queue_.push_back(std::move(item));
    changed_.notify_all();
    return true;
}

namespace {

struct Target {
    std::function<bool(std::vector<std::int16_t>)> push;
};

// Hands the library's samples to the queue, copied because they are played after this call
// returns. A nonzero result asks the library to stop, which say sees as TEXTALK_ERROR_STOPPED.
int take_samples(void *user, const std::int16_t *samples, std::size_t count)
{
    auto *target = static_cast<Target *>(user);
    return target->push(std::vector<std::int16_t>(samples, samples + count)) ? 0 : 1;
}

}  // namespace

// Runs in the rendering thread and turns the pieces into queue items in order. When a push returns
// false it leaves without an end item, as play notices the stop by itself.
void Speaker::render(Message message)
{
    const Settings &settings = message.settings;
    const std::string &speech = settings.synthesis_voice;
    const auto frames_of = [this](unsigned ms) { return std::size_t{rate_} * ms / 1000; };
    Target target{[this](std::vector<std::int16_t> frames) {
                      Item item;
                      item.frames = std::move(frames);
                      return push(std::move(item));
                  }};
    const auto silence = [&](unsigned ms) { return target.push(std::vector<std::int16_t>(frames_of(ms))); };

    // Characters and keys said by name need every punctuation mark spoken, whatever the server's
    // mode; "most" is passed on as "some".
    const std::string punctuation = message.by_name ? "all" : settings.punctuation == "most" ? "some" : settings.punctuation;
    if (handle_ && textalk_set(handle_, "punctuation", punctuation.c_str()) != TEXTALK_OK)
        log_("no punctuation mode \"" + settings.punctuation + "\"");

    // Rate, pitch and volume, for the message and each <prosody> in it.
    Prosody applied;
    // Sets the handle only when the prosody differs from the last one applied. The first text
    // piece forces it, since a default prosody equals the initial `applied` and the server's own
    // settings would otherwise not reach the handle.
    const auto apply = [&](const Prosody &prosody, bool first) {
        if (!handle_ || (!first && prosody == applied))
            return;
        applied = prosody;
        const bool normal_rate = settings.rate == 0 && prosody.rate == 1;
        const bool normal_pitch = settings.pitch == 0 && prosody.pitch == 1;
        const std::string rate = normal_rate ? std::string()
            : std::to_string(std::lround(words_a_minute(settings.rate, prosody.rate, default_wpm(speech))));
        const std::string pitch = normal_pitch ? std::string()
            : std::to_string(std::lround(std::clamp(percent_pitch(settings.pitch) * prosody.pitch, 50.0, 200.0)));
        // Server volume 0 inside a "soft" <prosody> gives 50 * 0.5 = 25 percent.
        const std::string volume = std::to_string(
            std::lround(std::clamp(percent_volume(settings.volume) * prosody.volume, 0.0, 100.0)));
        for (const auto &[name, value] : {std::pair{"rate", rate}, {"pitch", pitch}, {"volume", volume}})
            if (int status = textalk_set(handle_, name, value.c_str()))
                log_(std::string("the ") + name + " " + value + ": " + textalk_strerror(status));
    };

    // One text alone; false once stopping.
    const auto say = [&](const std::string &text) {
        if (!handle_)
            return true;
        const int status = textalk_render(handle_, text.data(), text.size(), take_samples, &target);
        if (status == TEXTALK_ERROR_STOPPED)
            return false;
        // Other errors are logged and the message goes on with its next piece.
        if (status != TEXTALK_OK)
            log_(std::string("cannot speak: ") + textalk_strerror(status));
        return true;
    };
    // A character by its name, a capital told apart as asked.
    const auto say_character = [&](const std::string &character) {
        // Only the capitals A to Z are told apart; accented and other capitals take more than one
        // byte and are said plainly.
        if (character.size() == 1 && character[0] >= 'A' && character[0] <= 'Z') {
            if (settings.capitals == "spell" && !say("capital"))
                return false;
            if (settings.capitals == "icon") {
                // A 1500 Hz beep of 30 ms and a gap of 20 ms come before the letter.
                std::vector<std::int16_t> tone(frames_of(30));
                for (std::size_t i = 0; i < tone.size(); ++i)
                    tone[i] = static_cast<std::int16_t>(6000 * std::sin(2 * M_PI * 1500.0 * double(i) / rate_));
                if (!target.push(std::move(tone)) || !silence(20))
                    return false;
            }
        }
        return say(character);
    };

    bool first = true;
    for (const Piece &piece : message.pieces) {
        bool going = true;
        if (piece.kind == Piece::Kind::mark) {
            Item mark;
            mark.kind = Item::Kind::mark;
            mark.name = one_line(piece.text);
            going = push(std::move(mark));
        } else if (piece.kind == Piece::Kind::pause) {
            going = silence(piece.pause_ms);
        } else {
            apply(piece.prosody, first);
            first = false;
            // Four bytes is the longest UTF-8 character. Short words pass here too, and
            // say_character hands them straight to say.
            if (message.by_name && piece.text.size() <= 4) {
                going = say_character(piece.text);
            } else if (message.by_name) {
                going = say(piece.text);
            } else if (settings.spelling) {
                // Each character is followed by a gap, and a blank is a gap alone.
                for (std::size_t at = 0; going && at < piece.text.size();) {
                    const std::size_t n = utf8_length(static_cast<unsigned char>(piece.text[at]));
                    const std::string character = piece.text.substr(at, n);
                    at += n;
                    going = std::isspace(static_cast<unsigned char>(character[0]))
                        ? silence(Letter_gap_ms) : say_character(character) && silence(Letter_gap_ms);
                }
            } else {
                going = say(piece.text);
            }
        }
        if (!going)
            return;
    }
    Item end;
    end.kind = Item::Kind::end;
    push(std::move(end));
}

// The event is written under the lock, so a server that answers it with a new SPEAK finds
// speaking() waiting here and then false, instead of being refused. The emit callback must
// therefore not call back into methods that take lock_.
void Speaker::end_message(const std::string &event)
{
    std::lock_guard<std::mutex> hold(lock_);
    emit_(event);
    speaking_ = false;
    changed_.notify_all();
}

// Runs in the playing thread: takes items from the queue, writes the sound in whole blocks and
// reports marks as they are heard. On each way out it emits 701 once, then one closing event: 702,
// 703 or 704.
void Speaker::play()
{
    bool began = false;
    std::deque<std::pair<std::uint64_t, std::string>> marks;  // where each is heard
    const auto begin = [&] {
        if (!began)
            emit_("701 BEGIN");
        began = true;
    };
    const auto stopped = [&] {
        std::lock_guard<std::mutex> hold(lock_);
        return stopping_;
    };
    // Begins first, so that 703 follows a 701 even when nothing was played. Call it without lock_
    // held, because end_message takes it.
    const auto stop_now = [&] {
        if (playback_)
            playback_->cancel();
        begin();
        end_message("703 STOP");
    };
    // Marks are stored in rising order of position, so looking at the front is enough.
    const auto report = [&](std::uint64_t heard) {
        while (!marks.empty() && marks.front().first <= heard) {
            emit_("700-" + marks.front().second + "\n700 INDEX MARK");
            marks.pop_front();
        }
    };

    if (!playback_ || playback_->rate() != rate_) {
        // The old output is closed before one at the new rate is opened on the same device.
        playback_.reset();
        std::string error;
        playback_ = ultra::open_playback(method_, device_, rate_, &error);
        if (!playback_) {
            log_(error.empty() ? "no audio output" : error);
            stop_now();
            return;
        }
    }
    ultra::Playback &out = *playback_;
    // At 22050 frames a second a block is 110 frames. The minimum of 1 keeps the copying loop
    // below advancing.
    const std::size_t block = std::max<std::size_t>(std::size_t{rate_} * Block_ms / 1000, 1);
    std::vector<std::int16_t> pending;  // less than a block, not yet written
    pending.reserve(block);
    // Writes what is pending, filled up to a whole block so that it plays.
    const auto write_out = [&] {
        if (pending.empty())
            return true;
        pending.resize(block, 0);
        const bool ok = out.write(pending.data(), pending.size());
        pending.clear();
        return ok;
    };

    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
            // A stop wins over anything still queued.
            if (stopping_) {
                hold.unlock();
                stop_now();
                return;
            }
            item = std::move(queue_.front());
            queue_.pop_front();
            // Makes room for the renderer, which may be waiting in push.
            queued_frames_ -= item.frames.size();
            changed_.notify_all();
        }
        if (item.kind == Item::Kind::mark) {
            begin();
            bool pause_here = false;
            {
                std::lock_guard<std::mutex> hold(lock_);
                pause_here = pausing_;
            }
            // Pending frames come before the mark but are not yet written: with 1100 written and
            // 40 pending it lies at 1140. Take this before write_out, which pads and empties
            // pending.
            const std::uint64_t at = out.written() + pending.size();
            if (pause_here) {
                if (!write_out()) {
                    stop_now();
                    return;
                }
                out.drain();
                // Earlier marks lie at or before this position, so they are all reported ahead of
                // the mark that pauses.
                report(at);
                emit_("700-" + item.name + "\n700 INDEX MARK");
                end_message("704 PAUSE");
                return;
            }
            marks.emplace_back(at, item.name);
            report(out.played());
            continue;
        }
        if (item.kind == Item::Kind::end) {
            begin();
            // The last few milliseconds play out: too short to need a stop.
            const std::uint64_t at = out.written() + pending.size();
            if (!write_out()) {
                stop_now();
                return;
            }
            out.drain();
            report(at);
            end_message("702 END");
            return;
        }
        for (std::size_t at = 0; at < item.frames.size();) {
            // pending is shorter than a block here, so n is at least 1. With blocks of 110 and 40
            // pending, 300 new frames go in as 70, 110 and 110, and the last 10 wait for the next
            // item.
            const std::size_t n = std::min(block - pending.size(), item.frames.size() - at);
            pending.insert(pending.end(), item.frames.begin() + static_cast<std::ptrdiff_t>(at),
                           item.frames.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
            if (pending.size() < block)
                break;
            begin();
            if (!out.write(pending.data(), pending.size())) {
                log_("the audio output failed");
                stop_now();
                return;
            }
            pending.clear();
            report(out.played());
            if (stopped()) {
                stop_now();
                return;
            }
        }
    }
}

}  // namespace speechd
