cmake_minimum_required(VERSION 3.25)
# The layers of src/, lowest first. A file may include its own folder's files and those
# of lower ranks: a folder of its rank or above is an arrow up (peers stay apart).
# Outside src/platform a file includes the C++ standard library and, where a subsystem
# uses a library directly, that library's headers only.
# Run with -DSRC_DIR=<a tree laid out as src/>.
set(ranks
  "platform/posix platform/stretch platform/secret platform/spatial platform/launcher"
  "platform/win32 platform/speech platform/speedy"
  "platform/audiolib platform/net"
  "ids"
  "resources"
  "core"
  "data audio"
  "playback"
  "radio podcasts youtube updater"
  "app"
  "main.cpp")

# The libraries the subsystems use themselves, each in the one folder that wraps it.
set(library_headers_of_data sqlite3.h)
set(library_headers_of_playback mpv/client.h)
set(library_headers_of_updater archive.h archive_entry.h)

set(standard_headers
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
  chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
  coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
  cwctype deque exception execution filesystem format forward_list fstream functional future
  initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map
  memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio
  regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
  stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
  version)

set(rank 0)
foreach(folders IN LISTS ranks)
  string(REPLACE " " ";" folders "${folders}")
  foreach(folder IN LISTS folders)
    set("rank_of_${folder}" ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

# src/platform/<library>/..., src/<folder>/..., or a file at the top of src/.
function(folder_of relative out_var)
  if(relative MATCHES "^platform/([^/]+)/")
    set(${out_var} "platform/${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(relative MATCHES "^([^/]+)/")
    set(${out_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out_var} "${relative}" PARENT_SCOPE)
  endif()
endfunction()

set(faults "")
file(GLOB_RECURSE sources RELATIVE ${SRC_DIR} ${SRC_DIR}/*.h ${SRC_DIR}/*.cpp)
foreach(source IN LISTS sources)
  folder_of(${source} folder)
  if(NOT DEFINED "rank_of_${folder}")
    list(APPEND faults "src/${source}: ${folder} has no place in the order of layers")
    continue()
  endif()
  set(own_rank ${rank_of_${folder}})
  get_filename_component(source_dir ${SRC_DIR}/${source} DIRECTORY)
  file(STRINGS ${SRC_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
      continue()
    endif()
    set(header ${CMAKE_MATCH_1})
    # Inside src/ (from the root, or beside the file) it is a layer's; else outside.
    set(inside "")
    if(EXISTS ${SRC_DIR}/${header})
      set(inside ${header})
    elseif(EXISTS ${source_dir}/${header})
      file(RELATIVE_PATH inside ${SRC_DIR} ${source_dir}/${header})
    endif()
    if(inside)
      folder_of(${inside} included)
      if(included STREQUAL folder OR NOT DEFINED "rank_of_${included}")
        continue()
      endif()
      if(NOT rank_of_${included} LESS own_rank)
        list(APPEND faults "src/${source}: includes ${inside}, an arrow up from ${folder} to ${included}")
      endif()
    elseif(NOT folder MATCHES "^platform/" AND NOT header IN_LIST standard_headers
           AND NOT header IN_LIST library_headers_of_${folder})
      list(APPEND faults "src/${source}: includes <${header}>, a library's header outside src/platform")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "${report}")
endif()
