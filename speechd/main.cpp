// sd_textalk: textalk as a Speech Dispatcher output module, speaking the
// module protocol on standard input and output for the whole session.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "speechd/speaker.h"
#include "speechd/ssml.h"
#include "textalk.h"

namespace {

std::mutex Writing;

// One reply or event, whole: a line group never mixes with another.
void send(const std::string &lines)
{
    std::lock_guard<std::mutex> hold(Writing);
    const std::string text = lines + "\n";
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + at, text.size() - at);
        if (n <= 0)
            return;  // the server has gone: its end of standard input follows
        at += static_cast<std::size_t>(n);
    }
}

void log_line(const std::string &line)
{
    std::fprintf(stderr, "sd_textalk: %s\n", line.c_str());
}

bool read_line(std::string &line)
{
    line.clear();
    int c;
    while ((c = std::getchar()) != EOF && c != '\n')
        line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return c != EOF || !line.empty();
}

// Lines up to the one that holds a dot alone; a doubled dot at the start
// of a line stands for one. False at the end of the input.
bool read_body(std::string &body)
{
    body.clear();
    std::string line;
    bool first = true;
    while (read_line(line)) {
        if (line == ".")
            return true;
        if (line.rfind("..", 0) == 0)
            line.erase(0, 1);
        if (!first)
            body += '\n';
        body += line;
        first = false;
    }
    return false;
}

// name=value lines up to the dot.
bool read_settings(std::map<std::string, std::string> &values)
{
    std::string body;
    if (!read_body(body))
        return false;
    std::size_t at = 0;
    while (at <= body.size()) {
        std::size_t end = body.find('\n', at);
        if (end == std::string::npos)
            end = body.size();
        const std::string line = body.substr(at, end - at);
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
        at = end + 1;
    }
    return true;
}

bool whole_number(const std::string &text, int &value)
{
    char *end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || n < -100 || n > 100)
        return false;
    value = static_cast<int>(n);
    return true;
}

// Takes the server's settings; false when one of them has a value it
// does not take (the others are taken all the same).
bool take_settings(const std::map<std::string, std::string> &values, speechd::Settings &settings)
{
    bool good = true;
    const speechd::Settings defaults;
    for (const auto &[name, value] : values) {
        const bool unset = value == "NULL";
        int *number = name == "rate" ? &settings.rate
            : name == "pitch"        ? &settings.pitch
            : name == "pitch_range"  ? &settings.pitch_range
            : name == "volume"       ? &settings.volume
                                     : nullptr;
        if (number) {
            if (unset)
                *number = 0;
            else if (!whole_number(value, *number))
                good = false;
        } else if (name == "punctuation_mode") {
            if (unset || value == "none" || value == "some" || value == "most" || value == "all")
                settings.punctuation = unset ? defaults.punctuation : value;
            else
                good = false;
        } else if (name == "spelling_mode") {
            settings.spelling = value == "on";
        } else if (name == "cap_let_recogn") {
            settings.capitals = unset ? defaults.capitals : value;
        } else if (name == "voice") {
            settings.voice = unset ? defaults.voice : value;
        } else if (name == "synthesis_voice") {
            settings.synthesis_voice = unset ? std::string() : value;
        }
        // The language and anything else: English is the only language,
        // and the text is read as UTF-8 whatever it is.
    }
    return good;
}

std::string spaced(std::string text)
{
    for (char &c : text)
        if (c == '_' || c == '-')
            c = ' ';
    return text;
}

}  // namespace

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;  // the configuration file: the module needs none
    std::signal(SIGPIPE, SIG_IGN);
    speechd::Speaker speaker(send, log_line);
    speechd::Settings settings;
    std::string line;
    while (read_line(line)) {
        if (line == "INIT") {
            send(std::string("299-textalk ") + textalk_version() + "\n299 OK LOADED SUCCESSFULLY");
        } else if (line == "AUDIO") {
            send("207 OK RECEIVING AUDIO SETTINGS");
            std::map<std::string, std::string> values;
            if (!read_settings(values))
                break;
            const std::string method = values["audio_output_method"];
            const std::string device = values[method == "alsa" ? "audio_alsa_device" : "audio_pulse_device"];
            std::string error;
            // The server's own output ("server") is declined: the module plays
            // by itself, so that a stop is heard at once.
            if (speaker.open_audio(method, device == "NULL" ? "" : device, &error)) {
                send("203 OK AUDIO INITIALIZED");
            } else {
                if (method != "server")
                    log_line(error);
                send("300-" + error + "\n300 UNKNOWN ERROR");
            }
        } else if (line == "SET") {
            send("203 OK RECEIVING SETTINGS");
            std::map<std::string, std::string> values;
            if (!read_settings(values))
                break;
            send(take_settings(values, settings) ? "203 OK SETTINGS RECEIVED"
                                                 : "303 ERROR INVALID PARAMETER OR VALUE");
        } else if (line == "LOGLEVEL") {
            send("207 OK RECEIVING LOGLEVEL SETTINGS");
            std::map<std::string, std::string> values;
            if (!read_settings(values))
                break;
            send("203 OK LOGLEVEL SET");
        } else if (line == "LIST VOICES") {
            std::string list;
            for (const char *voice : speechd::voice_names)
                list += std::string("200-") + voice + "\ten\tnone\n";
            send(list + "200 OK VOICE LIST SENT");
        } else if (line == "SPEAK" || line == "CHAR" || line == "KEY" || line == "SOUND_ICON") {
            send("202 OK RECEIVING MESSAGE");
            std::string body;
            if (!read_body(body))
                break;
            if (speaker.speaking()) {
                send("301 ERROR CANT SPEAK");
                continue;
            }
            speechd::Message message;
            message.settings = settings;
            if (line == "SPEAK") {
                message.pieces = speechd::read_ssml(body);
            } else {
                // A character, a key's words or an icon's name, each said alone.
                message.by_name = line != "SOUND_ICON";
                std::vector<std::string> words;
                if (line == "KEY")
                    words = speechd::key_words(body);
                else if (line == "CHAR")
                    words.push_back(body == " " ? "space" : body);
                else
                    words.push_back(spaced(body));
                for (std::string &word : words) {
                    speechd::Piece piece;
                    piece.text = std::move(word);
                    message.pieces.push_back(std::move(piece));
                }
            }
            send("200 OK SPEAKING");
            speaker.speak(std::move(message));
        } else if (line == "STOP") {
            speaker.stop();
        } else if (line == "PAUSE") {
            speaker.pause();
        } else if (line == "QUIT") {
            speaker.finish();
            send("210 OK QUIT");
            return 0;
        } else if (line.rfind("DEBUG", 0) == 0) {
            send("200 OK DEBUGGING");
        } else {
            send("300 ERR UNKNOWN COMMAND");
        }
    }
    // The server has gone.
    speaker.finish();
    return 0;
}
