# Runs lupdate over the sources into a copy of the English .ts: a text that the sources
# have and the .ts lacks comes out unfinished, a text the sources lost comes out vanished.
# Either fails, naming the texts.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
get_filename_component(ts_name ${TS_FILE} NAME)
set(copy ${WORK_DIR}/${ts_name})
configure_file(${TS_FILE} ${copy} COPYONLY)
execute_process(COMMAND ${LUPDATE} -locations none @${SOURCES_LIST} -ts ${copy}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lupdate failed (${rc}):\n${out}${err}")
endif()
if(err MATCHES "[Ww]arning|[Ee]rror|[Cc]annot")
    message(FATAL_ERROR "lupdate complains about the sources:\n${err}")
endif()
file(READ ${copy} ts)
string(REGEX MATCHALL "<source>[^<]*</source>[ \r\n]*<translation type=\"(unfinished|vanished|obsolete)\""
    stale "${ts}")
if(stale)
    string(REPLACE "<translation type=" " -> " stale "${stale}")
    string(REPLACE "</source>" "" stale "${stale}")
    string(REPLACE "<source>" "\n  " stale "${stale}")
    message(FATAL_ERROR "${ts_name} is not up to date with the sources "
        "(cmake --build build --target update_translations, then translate):${stale}")
endif()
message(STATUS "${ts_name}: every source text is translated")
