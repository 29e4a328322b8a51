// sd_textalk over pipes, as the speech server drives it: replies, events
// and their order, and what the module makes of SSML and key names.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "speechd/ssml.h"

namespace {

using namespace std::chrono_literals;
using speechd::Piece;

// The module as a child process with its standard input and output on pipes.
class Module {
public:
    // Both pipes exist before the fork, so the two processes share them and each then keeps its
    // own two ends. A failed pipe throws here; a failed exec shows only later, as end of file on
    // the output and exit status 127.
    Module()
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            // The copies on 0 and 1 are enough. If the child kept in[1], closing to_ in the parent
            // would not give it end of file, and wait_exit would hang.
            close(in[0]), close(in[1]), close(out[0]), close(out[1]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            // Set after the fork, so the variable reaches the module and leaves the test program's
            // own environment as it was.
            setenv("TEXTALK_VOICE", TEXTALK_TEST_VOICE, 1);
            execl(TEXTALK_SPEECHD_MODULE, TEXTALK_SPEECHD_MODULE, "/dev/null", static_cast<char *>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and the stdio buffers
            // that the fork copied from the test program.
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Module()
    {
        if (to_ >= 0)
            close(to_);
        close(from_);
        // wait_exit leaves -1 here once it has reaped the child. The test is needed, since kill
        // with -1 would signal every process this user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    void send(const std::string &text)
    {
        // One write must take the whole text; a short count is a failure and is not resumed.
        // ASSERT_EQ leaves only this function, so the caller carries on after it.
        ASSERT_EQ(write(to_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // The next line, or "" when none comes within `limit`.
    std::string line(std::chrono::milliseconds limit = 5000ms)
    {
        // Fixed once, so that output arriving in small parts cannot stretch the limit.
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // The buffer comes before the pipe, because one read may bring several lines. From
            // "202 OK RECEIVING MESSAGE\n200 OK SP" the first line is returned at once, and "200
            // OK SP" waits in buffer_ for its rest.
            const std::size_t newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{from_, POLLIN, 0};
            // A negative timeout would make poll wait without end, so a limit already passed is
            // caught first. Less than a millisecond left is cut to 0 and counts as passed.
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return "";
            char chunk[4096];
            const ssize_t n = read(from_, chunk, sizeof chunk);
            // End of file and a read error look the same to the caller as silence. An unfinished
            // line stays in buffer_.
            if (n <= 0)
                return "";
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Lines up to and with the one that `last` begins.
    std::vector<std::string> lines_until(const std::string &last)
    {
        std::vector<std::string> lines;
        // An empty line or a timeout also ends the loop, without `last` having come, so the tests
        // compare the final element with the full text they expect. Each line has its own five
        // seconds.
        for (std::string l = line(); !l.empty(); l = line()) {
            lines.push_back(l);
            if (l.rfind(last, 0) == 0)
                break;
        }
        return lines;
    }
    // The events of one message, up to its END, STOP or PAUSE.
    std::vector<std::string> events()
    {
        std::vector<std::string> lines;
        for (std::string l = line(); !l.empty(); l = line()) {
            lines.push_back(l);
            // The closing line is matched whole and kept in the result, so a test can see which of
            // the three it was. After a timeout the list simply lacks it.
            if (l == "702 END" || l == "703 STOP" || l == "704 PAUSE")
                break;
        }
        return lines;
    }
    // Starts it as the server does, its sound into ALSA's null device.
    void start()
    {
        send("INIT\n");
        // INIT may give other lines before its 299, and they are skipped. AUDIO is sent only after
        // that, and its two replies must come with nothing between them.
        ASSERT_EQ(lines_until("299 ").back(), "299 OK LOADED SUCCESSFULLY");
        send("AUDIO\naudio_output_method=alsa\naudio_alsa_device=null\n.\n");
        ASSERT_EQ(line(), "207 OK RECEIVING AUDIO SETTINGS");
        ASSERT_EQ(line(), "203 OK AUDIO INITIALIZED");
    }
    void speak(const std::string &command, const std::string &body)
    {
        // The body goes out as it stands, and a line with a lone dot closes it. A body that has
        // such a line must double the dot itself, as one message in SpeaksEachKindOfMessage does.
        send(command + "\n" + body + "\n.\n");
        ASSERT_EQ(line(), "202 OK RECEIVING MESSAGE");
        ASSERT_EQ(line(), "200 OK SPEAKING");
    }
    // Closes its input: the server has gone. Its exit status.
    int wait_exit()
    {
        // Must come before waitpid: end of input is what tells the module to leave. Both members
        // then go back to -1, so the destructor neither closes the descriptor twice nor signals a
        // process number that may be in use again. Death by a signal gives -1.
        close(to_);
        to_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    // Bytes read but not yet handed out: part of a line, or several lines.
    std::string buffer_;
};

TEST(SpeechdModule, AnswersTheServersCommands)
{
    Module m;
    m.start();
    m.send("LIST VOICES\n");
    // Voice lines begin with "200-", so the blank in "200 OK" is what tells the closing line from
    // them.
    EXPECT_EQ(m.lines_until("200 OK"), (std::vector<std::string>{"200-samples\ten\tnone", "200-smooth\ten\tnone",
                                                                  "200-diphone\ten\tnone", "200 OK VOICE LIST SENT"}));
    // `reply` is the first line that answers the command and `result` the last one; an empty
    // `result` means that a single line is the whole answer.
    struct Case {
        std::string command, reply, result;
    };
    const Case cases[] = {
        {"SET\nrate=20\npitch=-10\npitch_range=50\nvolume=100\npunctuation_mode=all\nspelling_mode=off\n"
         "cap_let_recogn=spell\nvoice=male1\nlanguage=NULL\nsynthesis_voice=NULL\n.\n",
         "203 OK RECEIVING SETTINGS", "203 OK SETTINGS RECEIVED"},
        {"SET\nrate=fast\n.\n", "203 OK RECEIVING SETTINGS", "303 ERROR INVALID PARAMETER OR VALUE"},
        {"SET\nrate=101\n.\n", "203 OK RECEIVING SETTINGS", "303 ERROR INVALID PARAMETER OR VALUE"},
        {"SET\npunctuation_mode=loud\n.\n", "203 OK RECEIVING SETTINGS", "303 ERROR INVALID PARAMETER OR VALUE"},
        {"LOGLEVEL\nlog_level=5\n.\n", "207 OK RECEIVING LOGLEVEL SETTINGS", "203 OK LOGLEVEL SET"},
        // The server's own output is declined: it then sends a method of its list.
        {"AUDIO\naudio_output_method=server\n.\n", "207 OK RECEIVING AUDIO SETTINGS", "300 UNKNOWN ERROR"},
        {"AUDIO\naudio_output_method=alsa\naudio_alsa_device=null\n.\n", "207 OK RECEIVING AUDIO SETTINGS",
         "203 OK AUDIO INITIALIZED"},
        {"HELLO\n", "300 ERR UNKNOWN COMMAND", ""},
    };
    for (const Case &c : cases) {
        m.send(c.command);
        EXPECT_EQ(m.line(), c.reply) << c.command;
        if (!c.result.empty()) {
            // The code and its blank, such as "303 ", find the final line. If another code comes
            // instead, the wait runs out and the comparison shows the line that did come.
            EXPECT_EQ(m.lines_until(c.result.substr(0, 4)).back(), c.result) << c.command;
        }
    }
    // A stop with nothing to stop gives nothing.
    m.send("STOP\nPAUSE\n");
    // Silence can be shown only by waiting, so the limit is short. A line that came later still
    // would be read in place of the reply to QUIT and fail there.
    EXPECT_EQ(m.line(200ms), "");
    m.send("QUIT\n");
    EXPECT_EQ(m.line(), "210 OK QUIT");
    EXPECT_EQ(m.wait_exit(), 0);
}

// Each kind of message begins, ends, and gives nothing after its end.
TEST(SpeechdModule, SpeaksEachKindOfMessage)
{
    Module m;
    m.start();
    const std::pair<std::string, std::string> messages[] = {
        {"SPEAK", "<speak>Hello caf\xc3\xa9, it&apos;s 42 &amp; more.</speak>"},
        {"SPEAK", "<speak>not <well formed</speak>"},
        {"SPEAK", "plain text, no tags"},
        {"SPEAK", "<speak>a line\n..\nthe dot line above</speak>"},
        {"CHAR", "\xc3\xa9"},
        {"CHAR", " "},
        {"KEY", "control_alt_delete"},
        {"KEY", "shift_kp-enter"},
        {"SOUND_ICON", "message-sent"},
        {"SPEAK", "<speak></speak>"},
    };
    // One module speaks them all in turn, so a stray event after one message would be read as the
    // next one's 202 reply and fail in speak.
    for (const auto &[command, body] : messages) {
        m.speak(command, body);
        EXPECT_EQ(m.events(), (std::vector<std::string>{"701 BEGIN", "702 END"})) << command << " " << body;
    }
    for (const char *settings : {"synthesis_voice=smooth\n", "voice=male3\nsynthesis_voice=NULL\n",
                                 "spelling_mode=on\ncap_let_recogn=icon\n", "rate=100\npitch=-100\nvolume=-100\n"}) {
        m.send(std::string("SET\n") + settings + ".\n");
        // The first reply, "203 OK RECEIVING SETTINGS", has the same code, so the longer prefix is
        // needed to read past it to the second.
        m.lines_until("203 OK SETTINGS");
        m.speak("SPEAK", "<speak>Say It</speak>");
        EXPECT_EQ(m.events(), (std::vector<std::string>{"701 BEGIN", "702 END"})) << settings;
    }
    EXPECT_EQ(m.line(200ms), "") << "nothing after the end";
}

TEST(SpeechdModule, ReportsMarksInOrder)
{
    Module m;
    m.start();
    m.speak("SPEAK", "<speak><mark name=\"__spd_id_0\"/>One. <mark name=\"__spd_id_1\"/>Two <break time=\"50ms\"/>"
                     "<prosody rate=\"fast\" volume=\"soft\">three</prosody>. <mark name=\"end\"/></speak>");
    // Each mark gives two lines, its name and then INDEX MARK: three marks with BEGIN and END make
    // eight. The break and the prosody add none, and marks before the first word and after the
    // last are reported too.
    EXPECT_EQ(m.events(), (std::vector<std::string>{"701 BEGIN", "700-__spd_id_0", "700 INDEX MARK", "700-__spd_id_1",
                                                    "700 INDEX MARK", "700-end", "700 INDEX MARK", "702 END"}));
}

// Stopped or paused at once: one last event, which is STOP or PAUSE unless
// the message had ended first, and none after it.
TEST(SpeechdModule, StopsAndPausesWithOneLastEvent)
{
    Module m;
    m.start();
    std::string body = "<speak>";
    // Long enough for the command to arrive while the message is being spoken. It comes to about
    // 13 kB, which fits a Linux pipe's usual 64 KiB, so the single write in send can take it
    // whole.
    for (int i = 0; i < 200; ++i)
        body += "The quick brown fox jumps over the lazy dog <mark name=\"m" + std::to_string(i) + "\"/>. ";
    body += "</speak>";
    for (const char *command : {"STOP", "PAUSE"}) {
        // Not sent through speak, which waits for two replies first: in one write the command
        // follows directly on the message.
        m.send(std::string("SPEAK\n") + body + "\n.\n" + command + "\n");
        ASSERT_EQ(m.line(), "202 OK RECEIVING MESSAGE");
        ASSERT_EQ(m.line(), "200 OK SPEAKING");
        const std::vector<std::string> events = m.events();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events.front(), "701 BEGIN");
        const std::string last = events.back();
        EXPECT_TRUE(last == "702 END" || last == (command == std::string("STOP") ? "703 STOP" : "704 PAUSE"))
            << command << ": " << last;
        if (last == "704 PAUSE") {
            // BEGIN, the two lines of at least one mark, and PAUSE.
            ASSERT_GE(events.size(), 4u);
            EXPECT_EQ(events[events.size() - 2], "700 INDEX MARK") << "a pause reports the mark it stopped at";
        }
        EXPECT_EQ(m.line(200ms), "") << command << ": nothing after " << last;
    }
}

TEST(SpeechdModule, EndsWhenTheServerGoes)
{
    Module m;
    m.start();
    m.speak("SPEAK", "<speak>A message cut off by the end of the input.</speak>");
    // speak returns as soon as speaking is announced, so the input may close in mid-message. The
    // events are left unread, and the status must still be 0.
    EXPECT_EQ(m.wait_exit(), 0);
}

TEST(SpeechdSsml, ReadsTextMarksBreaksAndProsody)
{
    const std::vector<Piece> pieces = speechd::read_ssml(
        "<speak>Tom &amp; <emphasis>Jerry</emphasis>&#233;<mark name=\"a\"/><break time=\"1.5s\"/>"
        "<prosody rate=\"+50%\" pitch=\"high\"><prosody volume=\"-6dB\">quiet</prosody> fast</prosody>"
        "<break strength=\"weak\"/><break time=\"1h\"/><say-as interpret-as=\"characters\">ab</say-as></speak>");
    ASSERT_EQ(pieces.size(), 8u);
    EXPECT_EQ(pieces[0].text, "Tom & Jerry\xc3\xa9") << "other tags are skipped, entities decoded";
    EXPECT_EQ(pieces[1].kind, Piece::Kind::mark);
    EXPECT_EQ(pieces[1].text, "a");
    EXPECT_EQ(pieces[2].kind, Piece::Kind::pause);
    EXPECT_EQ(pieces[2].pause_ms, 1500u);
    EXPECT_EQ(pieces[3].text, "quiet");
    // "+50%" on the outer element is 1 + 0.5, and the inner element, which sets only the volume,
    // inherits it along with the pitch. The volume of -6 dB is 10^(-6/20), about 0.501.
    EXPECT_DOUBLE_EQ(pieces[3].prosody.rate, 1.5);
    EXPECT_DOUBLE_EQ(pieces[3].prosody.pitch, 1.15);
    EXPECT_NEAR(pieces[3].prosody.volume, 0.501, 0.001);
    EXPECT_EQ(pieces[4].text, " fast");
    EXPECT_DOUBLE_EQ(pieces[4].prosody.volume, 1) << "the inner prosody ends with its element";
    EXPECT_EQ(pieces[5].pause_ms, 200u);
    EXPECT_EQ(pieces[6].pause_ms, 400u) << "a time not understood is a medium break";
    EXPECT_EQ(pieces[7].text, "ab");
    EXPECT_DOUBLE_EQ(pieces[7].prosody.rate, 1);

    // In turn: a missing end tag, a bare < and &, an entity that XML does not define, and bytes
    // that are not UTF-8.
    for (const char *broken : {"<speak>unclosed", "a < b & c", "<speak>&nbsp;</speak>", "\xff\xfe<speak/>"}) {
        const std::vector<Piece> plain = speechd::read_ssml(broken);
        ASSERT_EQ(plain.size(), 1u) << broken;
        EXPECT_EQ(plain[0].text, broken) << "not well-formed: read as it stands";
    }
    // Blanks alone make no piece, though a blank beside words is kept, as in " fast" above.
    EXPECT_TRUE(speechd::read_ssml("<speak> \n </speak>").empty());
}

TEST(SpeechdSsml, ProsodyValues)
{
    struct Case {
        double (*read)(std::string_view, double);
        const char *value;
        double factor;
    };
    // Each is read with 1 as its second argument, and what is not understood comes out as 1:
    // "quick", "-3", "200Hz", and "1e999", which overflows a double. Large values stop at 8: a
    // rate of "100", and "+20dB", which would be 10. "+12st" is an octave, 2^(12/12) = 2.
    const Case cases[] = {
        {speechd::prosody_rate, "x-slow", 0.5},  {speechd::prosody_rate, "150%", 1.5},
        {speechd::prosody_rate, "-25%", 0.75},   {speechd::prosody_rate, "2", 2},
        {speechd::prosody_rate, "-3", 1},        {speechd::prosody_rate, "quick", 1},
        {speechd::prosody_rate, "1e999", 1},     {speechd::prosody_rate, "100", 8},
        {speechd::prosody_pitch, "+12st", 2},    {speechd::prosody_pitch, "x-low", 0.7},
        {speechd::prosody_pitch, "200Hz", 1},    {speechd::prosody_volume, "silent", 0},
        {speechd::prosody_volume, "+20dB", 8},  {speechd::prosody_volume, " loud ", 1.5},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(c.read(c.value, 1), c.factor, 1e-9) << c.value;
}

TEST(SpeechdKeys, KeyNamesAsWords)
{
    // An underscore parts the names unless it is the whole key, and "kp" is read as keypad with
    // either separator. A hyphen may also stay inside one entry as a blank, as in "double quote"
    // and "keypad star". An empty name gives no words.
    const std::pair<const char *, std::vector<std::string>> cases[] = {
        {"control_a", {"control", "a"}},
        {"shift_kp-enter", {"shift", "keypad", "enter"}},
        {"shift_kp_enter", {"shift", "keypad", "enter"}},
        {"control_alt_delete", {"control", "alt", "delete"}},
        {"space", {"space"}},
        {"double-quote", {"double quote"}},
        {"kp-*", {"keypad star"}},
        {"f12", {"F", "12"}},
        {"prior", {"page up"}},
        {"shift_\xc3\xba", {"shift", "\xc3\xba"}},
        {"_", {"_"}},
        {"$", {"$"}},
        {"", {}},
    };
    for (const auto &[key, words] : cases)
        EXPECT_EQ(speechd::key_words(key), words) << key;
}

}  // namespace
