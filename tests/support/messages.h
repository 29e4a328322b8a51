// The program's messages, byte for byte, as the tests expect them. They are
// typed here once, apart from the program's own copies, so that a changed
// message fails the tests instead of changing with them.
#pragma once

#include <string>

namespace support {

// standard output
inline const std::string no_card = "\nNo Ultrasound card found.  Sound will not be used";
// Closes its own line, where no_card does not: whatever the program prints after no_card goes on
// along the same line.
inline const std::string loading = "\nLoading ultrasound...\n";

// standard error
inline const std::string prompt = "Enter english text:\n";
inline const std::string usage =
    "Usage: TEXTALK [-v -d] [infile [outfile]]\n"
    " -v  verbose mode (print phonemes)\n"
    " -d  debug mode speak each phoneme\n";
// The usage line is not the one in `usage`: it has no flags here, "[-v -d]" there and "[-d-v]" in
// no_output. The tests compare bytes, so the three cannot share one constant.
inline const std::string no_input = "Error: Cannot open input file.\nUsage: TEXTALK [infile [outfile]]\n";
inline const std::string no_output =
    "Error: Cannot create output file.\nUsage: TEXTALK [-d-v] [infile [outfile]]\n";
inline const std::string same_file = "Error: Output file is the input file.\n";
// The caller gives `reason` without a closing newline, which is added here. With "Is a directory"
// the text is "Error: Cannot read input: Is a directory" and a newline.
inline std::string read_error(const std::string &reason) { return "Error: Cannot read input: " + reason + "\n"; }
inline std::string write_error(const std::string &reason) { return "Error: Cannot write output: " + reason + "\n"; }
inline std::string wav_cannot_write(const std::string &name, const std::string &reason)
{
    return "Error: Cannot write the WAV file " + name + ": " + reason + "\n";
}
// Differs from wav_cannot_write in the verb alone, so a test that picks the wrong one of the two
// fails on that word.
inline std::string wav_cannot_create(const std::string &name, const std::string &reason)
{
    return "Error: Cannot create the WAV file " + name + ": " + reason + "\n";
}
inline std::string wav_is_input(const std::string &name) { return "Error: The WAV file " + name + " is the input file.\n"; }
inline std::string wav_is_output(const std::string &name) { return "Error: The WAV file " + name + " is the output file.\n"; }
inline const std::string wav_on_stdout_needs_a_file =
    "Error: TEXTALK_WAV=- writes the WAV to standard output; the phoneme text needs an output file.\n";
inline std::string no_such_device(const std::string &name) { return "Error: Cannot find the sound device " + name + ".\n"; }
inline std::string device_lost(const std::string &reason) { return "Error: The sound device was lost: " + reason + "\n"; }
inline std::string cannot_fold(const std::string &why) { return "Error: TEXTALK_INPUT=utf8 cannot fold: " + why + "\n"; }
inline std::string card_cannot_start(const std::string &reason) { return "Error: Cannot start the card: " + reason + "\n"; }
inline std::string cannot_read_lexicon(const std::string &name, const std::string &reason)
{
    // The one message here with a full stop after its reason; the others that take a reason go
    // straight to the newline.
    return "Error: Cannot read lexicon " + name + ": " + reason + ".\n";
}
inline const std::string no_devices = "No sound output device was found.\n";

// the sample bank and the speaker, on standard output; `path` is the sample
// file as the program names it
inline std::string cannot_open_sample(const std::string &path) { return "\ncan't open phoneme file " + path; }
// Like the rest of this group it starts with a newline and ends without one. Several in a row each
// get a line of their own, and the last leaves its line open.
inline std::string sample_empty(const std::string &path) { return "\nPhoneme file " + path + " is empty"; }
inline std::string sample_too_long(const std::string &path) { return "\nPhoneme file " + path + " is too long"; }
inline std::string card_memory_full(const std::string &path)
{
    return "\nGus out of memory for phoneme storage at " + path;
}
// The blank at the end belongs to the message, and the brackets are added here: "XQ" gives "[XQ]
// phoneme not found in voice table " after the newline.
inline std::string no_such_code(const std::string &rest) { return "\n[" + rest + "] phoneme not found in voice table "; }

}  // namespace support
