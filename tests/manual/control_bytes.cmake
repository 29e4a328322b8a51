# Fails when PAGE holds a control byte other than the newline: a form feed
# or a tab where a roff escape (\f, \t) was meant renders as stray letters.
#   cmake -DPAGE=textalk.1 -P tests/manual/control_bytes.cmake
file(READ "${PAGE}" hex HEX)
string(LENGTH "${hex}" length)
set(line 1)
set(found "")
math(EXPR last "${length} - 2")
foreach(at RANGE 0 ${last} 2)
  string(SUBSTRING "${hex}" ${at} 2 byte)
  if(byte STREQUAL "0a")
    math(EXPR line "${line} + 1")
  elseif(byte MATCHES "^([01][0-9a-f]|7f)$")
    string(APPEND found "  line ${line}: byte 0x${byte}\n")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "${PAGE} holds control bytes:\n${found}")
endif()
