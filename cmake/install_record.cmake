# Run first in an install: writes down what the install is about to make that its
# manifest will not name, so that an uninstall removes that and nothing of the user's:
#   folder PATH   a folder that is not there yet (the prefix itself aside)
#   cache PATH    the menu folder's file-type cache, not there yet
#   entry PATH    a menu entry that did without that cache
# What an earlier install into the same prefix made and is still there stays written
# down, as an install over it does not make it again.
#
# Set by the caller: sorvelin_record (the record's path), sorvelin_folders (the install's
# folders, relative to the prefix), sorvelin_menu_dir (the menu entry's folder, relative).
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

set(record "")
if(EXISTS "${sorvelin_record}")
  file(STRINGS "${sorvelin_record}" earlier)
  foreach(line IN LISTS earlier)
    if(NOT line MATCHES "^(folder|cache|entry) (.+)$")
      continue()
    endif()
    set(path "${CMAKE_MATCH_2}")
    string(FIND "${path}" "${root}/" below)
    if(below EQUAL 0 AND (CMAKE_MATCH_1 STREQUAL "entry" OR EXISTS "${path}"))
      list(APPEND record "${line}")
    endif()
  endforeach()
endif()

foreach(folder IN LISTS sorvelin_folders)
  set(folder "${root}/${folder}")
  while(NOT IS_DIRECTORY "${folder}" AND NOT folder STREQUAL root)
    list(APPEND record "folder ${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()

# The install makes the cache only outside a staged install (see share/CMakeLists.txt).
set(cache "${root}/${sorvelin_menu_dir}/mimeinfo.cache")
if("$ENV{DESTDIR}" STREQUAL "" AND NOT EXISTS "${cache}")
  list(APPEND record "cache ${cache}")
  file(GLOB entries LIST_DIRECTORIES false "${root}/${sorvelin_menu_dir}/*.desktop")
  foreach(entry IN LISTS entries)
    list(APPEND record "entry ${entry}")
  endforeach()
endif()

list(REMOVE_DUPLICATES record)
string(REPLACE ";" "\n" text "${record}")
file(WRITE "${sorvelin_record}" "${text}\n")
