# The desktop entry claims Lumox's own document type and no shared one: claiming
# text/plain would make Lumox the default program for every text file.
file(STRINGS ${ENTRY} lines REGEX "^MimeType=")
if(NOT lines)
    message(FATAL_ERROR "no MimeType line in ${ENTRY}")
endif()
string(REGEX REPLACE "^MimeType=" "" types "${lines}")
string(REGEX REPLACE "[\\;]+$" "" types "${types}")
if(NOT types STREQUAL "application/x-lumox-document")
    message(FATAL_ERROR "the entry claims: ${types}")
endif()
# The own type never outranks text/plain for *.txt, so plain text files stay text/plain.
file(READ ${MIME} mime)
if(mime MATCHES "<glob pattern=\"\\*\\.txt\"" AND NOT mime MATCHES "weight=\"([0-4][0-9]?)\"")
    message(FATAL_ERROR "the own type claims *.txt at the default weight or above")
endif()
message(STATUS "claims: ${types}")
