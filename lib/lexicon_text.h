// The "lexicon" setting given the lexicon's text instead of a file's name:
// for the web module, whose callers have no files of the module's to name.
// Inside the library only; textalk.h stays as it is.
#pragma once

#include <string_view>

#include "data/lexicon.h"
#include "textalk.h"

namespace textalk {

// As textalk_set(handle, "lexicon", FILE) with FILE holding `text`; on
// TEXTALK_ERROR_LEXICON, *error (when given) tells the malformed line.
int set_lexicon_text(textalk_handle *handle, std::string_view text, LexiconError *error = nullptr);

}  // namespace textalk
