cmake_minimum_required(VERSION 3.25)
# The layers' check on a small tree of its own: it names each arrow up, each library
# header outside the platform and each folder with no place, and nothing else.
# Run with -DSCRIPT (the check) and -DWORK (a scratch folder).
file(REMOVE_RECURSE ${WORK})
function(put path text)
  file(WRITE ${WORK}/src/${path} "${text}\n")
endfunction()

put(platform/posix/low.h "#include <unistd.h>")
put(platform/win32/up.cpp "#include \"platform/posix/low.h\"\n#include \"core/middle.h\"")
put(platform/net/beside.cpp "#include \"platform/win32/w.h\"\n#include \"platform/audiolib/peer.h\"")
put(platform/win32/w.h "#include <QString>")
put(platform/audiolib/peer.h "")
put(core/middle.h "#pragma once\n#include <vector>\n#include \"platform/win32/w.h\"")
put(core/middle.cpp "#include \"middle.h\"\n  #  include <QWidget>")
put(data/table.cpp "#include <sqlite3.h>\n#include \"core/middle.h\"\n#include <mpv/client.h>")
put(radio/station.cpp "#include \"podcasts/feed.h\"")
put(podcasts/feed.h "")
put(newfolder/thing.cpp "")

execute_process(COMMAND ${CMAKE_COMMAND} -DSRC_DIR=${WORK}/src -P ${SCRIPT} RESULT_VARIABLE rc ERROR_VARIABLE said)
string(REGEX REPLACE "[ \t\r\n]+" " " said "${said}")
if(rc EQUAL 0)
  message(FATAL_ERROR "a tree with arrows up passed")
endif()
foreach(expected
    "src/platform/win32/up.cpp: includes core/middle.h, an arrow up from platform/win32 to core"
    "src/platform/net/beside.cpp: includes platform/audiolib/peer.h, an arrow up from platform/net to platform/audiolib"
    "src/core/middle.cpp: includes <QWidget>, a library's header outside src/platform"
    "src/data/table.cpp: includes <mpv/client.h>, a library's header outside src/platform"
    "src/radio/station.cpp: includes podcasts/feed.h, an arrow up from radio to podcasts"
    "src/newfolder/thing.cpp: newfolder has no place in the order of layers")
  string(FIND "${said}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not said: \"${expected}\" in: ${said}")
  endif()
endforeach()
foreach(innocent "low.h" "w.h" "middle.h:" "<sqlite3.h>" "<vector>" "platform/posix/low.h")
  string(FIND "${said}" "${innocent}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "said of an include that is allowed (${innocent}): ${said}")
  endif()
endforeach()
