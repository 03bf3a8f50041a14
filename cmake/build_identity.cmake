# Writes OUTPUT from TEMPLATE with VERSION and the source tree's commit (7 lower-case
# hexadecimal digits), or "unknown" when SOURCE_DIR is not the top of a git checkout.
# Run at every build; the file changes only when the commit does.
set(commit unknown)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE top_rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  # A source tree unpacked inside some other checkout is not one of ours.
  if(top_rc EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(top_rc EQUAL 0 AND top STREQUAL source)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse HEAD
                    OUTPUT_VARIABLE head RESULT_VARIABLE head_rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(head_rc EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
      string(SUBSTRING "${head}" 0 7 commit)
    endif()
  endif()
endif()
set(SORVELIN_IDENTITY_VERSION "${VERSION}")
set(SORVELIN_IDENTITY_COMMIT "${commit}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
