# The desktop entry claims Lumox's own document and workspace types and no shared one:
# claiming text/plain would make Lumox the default program for every text file.
file(STRINGS ${ENTRY} lines REGEX "^MimeType=")
if(NOT lines)
    message(FATAL_ERROR "no MimeType line in ${ENTRY}")
endif()
string(REGEX REPLACE "^MimeType=" "" types "${lines}")
string(REGEX REPLACE "[\\;]+$" "" types "${types}")
string(REPLACE "\\;" " " types "${types}")
if(NOT types STREQUAL "application/x-lumox-document application/x-lumox-workspace")
    message(FATAL_ERROR "the entry claims: ${types}")
endif()
# The own type never outranks text/plain for *.txt, so plain text files stay text/plain.
file(READ ${MIME} mime)
if(mime MATCHES "<glob pattern=\"\\*\\.txt\"" AND NOT mime MATCHES "weight=\"([0-4][0-9]?)\"")
    message(FATAL_ERROR "the own type claims *.txt at the default weight or above")
endif()
# A workspace is known by its own extension, which double-clicking opens in Lumox.
string(FIND "${mime}" "<mime-type type=\"application/x-lumox-workspace\">" type)
string(FIND "${mime}" "<glob pattern=\"*.lumox\"/>" glob)
if(type LESS 0 OR glob LESS type)
    message(FATAL_ERROR "no *.lumox glob for application/x-lumox-workspace")
endif()
message(STATUS "claims: ${types}")
