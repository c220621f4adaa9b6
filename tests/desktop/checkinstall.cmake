# Installs the build into a scratch prefix and checks what the package will carry: every
# desktop file in its place, the icon sizes, and the validators on the installed files.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install failed: ${rc}")
endif()

set(expected
    bin/lumox
    bin/lumox-cli
    share/man/man1/lumox.1.gz
    share/man/man1/lumox-cli.1.gz
    share/applications/lumox.desktop
    share/mime/packages/lumox-mime.xml
    share/metainfo/org.lumox.lumox.metainfo.xml
    share/icons/hicolor/scalable/apps/lumox.svg
    share/icons/hicolor/48x48/apps/lumox.png
    share/icons/hicolor/128x128/apps/lumox.png
    share/bash-completion/completions/lumox-cli)
foreach(f ${expected})
    if(NOT EXISTS ${PREFIX}/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()

# The man pages carry each program's options.
foreach(page lumox:--config lumox-cli:--timestamps)
    string(REPLACE ":" ";" page "${page}")
    list(GET page 0 program)
    list(GET page 1 option)
    execute_process(COMMAND gzip -dc ${PREFIX}/share/man/man1/${program}.1.gz OUTPUT_VARIABLE man)
    string(REPLACE "\\-" "-" man "${man}")
    if(NOT man MATCHES "${option}")
        message(FATAL_ERROR "man page of ${program} without ${option}")
    endif()
endforeach()

# A PNG's width and height are the two big-endian words after the IHDR tag.
foreach(size 48 128)
    file(READ ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/lumox.png head HEX OFFSET 12 LIMIT 12)
    string(SUBSTRING "${head}" 8 8 width)
    string(SUBSTRING "${head}" 16 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT "${head}" MATCHES "^49484452" OR NOT width EQUAL size OR NOT height EQUAL size)
        message(FATAL_ERROR "${size} px icon is ${width} x ${height} (${head})")
    endif()
endforeach()

execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${PREFIX}/share/applications/lumox.desktop
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "desktop entry: ${out}")
endif()
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net ${PREFIX}/share/metainfo/org.lumox.lumox.metainfo.xml
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "metainfo: ${out}")
endif()
message(STATUS "installed and valid: ${PREFIX}")
