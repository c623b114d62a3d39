# Installs the build into a fresh prefix and checks what a desktop finds
# there: the programs, a desktop entry that starts one of them with an
# installed icon, programs without a library search path of their own
# (RUNPATH, RPATH), compressed manual pages, icons of the sizes their
# folders say, AppStream metadata that launches that entry, and both files
# valid for their validators.
#   cmake -DBUILD=<build dir> -DPREFIX=<empty folder> -DSOURCE=<source dir>
#         -DCLI=<1 when the command-line tool is built> -P checkinstall.cmake
# Prints "validator missing:" (the test is then skipped) only once all else
# passed and a validator is not installed.

cmake_minimum_required(VERSION 3.25)

set(failures "")
# expect(<message> <condition>...): the condition as if() takes it.
macro(expect message)
    if(NOT (${ARGN}))
        list(APPEND failures "${message}")
    endif()
endmacro()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(programs bldc-config bldc-drive-sim)
set(manuals src/app/bldc-config.1 sim/bldc-drive-sim.1)
# Every installed executable: those a user runs, and the one the tool runs.
set(executables bin/bldc-config bin/bldc-drive-sim)
if(CLI)
    list(APPEND programs bldc-config-cli)
    list(APPEND executables bin/bldc-config-cli libexec/bldc-config/bldc-config-report)
    if(EXISTS ${SOURCE}/src/cli/bldc-config-cli.1)
        list(APPEND manuals src/cli/bldc-config-cli.1)
    endif()
    if(EXISTS ${SOURCE}/src/cli/bldc-config-cli.bash)
        expect("no bash completion of bldc-config-cli"
               EXISTS ${PREFIX}/share/bash-completion/completions/bldc-config-cli)
    endif()
endif()

# Manual pages: gzip -9n, as lintian wants them: no file name or time in
# the header (the same page gives the same package), the page unchanged.
find_program(GZIP gzip REQUIRED)
foreach(manual IN LISTS manuals)
    get_filename_component(name ${manual} NAME)
    set(path ${PREFIX}/share/man/man1/${name}.gz)
    expect("share/man/man1/${name} is installed uncompressed" NOT EXISTS ${PREFIX}/share/man/man1/${name})
    if(NOT EXISTS ${path})
        list(APPEND failures "no manual page share/man/man1/${name}.gz")
        continue()
    endif()
    # Magic, method 8, flags (FNAME is 0x08), then the 4-byte MTIME.
    file(READ ${path} header LIMIT 10 HEX)
    string(SUBSTRING "${header}" 0 6 magic)
    string(SUBSTRING "${header}" 6 2 flags)
    string(SUBSTRING "${header}" 8 8 mtime)
    math(EXPR has_name "0x${flags} & 0x08")
    expect("${name}.gz is not gzip" magic STREQUAL "1f8b08")
    expect("${name}.gz keeps a file name (not gzip -n)" has_name EQUAL 0)
    expect("${name}.gz keeps a time (not gzip -n)" mtime STREQUAL "00000000")
    execute_process(COMMAND ${GZIP} -dc ${path} RESULT_VARIABLE result OUTPUT_VARIABLE text)
    file(READ ${SOURCE}/${manual} source_text)
    expect("${name}.gz does not unpack to ${manual}" result EQUAL 0 AND text STREQUAL source_text)
endforeach()

find_program(READELF readelf REQUIRED)
foreach(program IN LISTS executables)
    set(path ${PREFIX}/${program})
    expect("no program ${program}" EXISTS ${path} AND NOT IS_DIRECTORY ${path})
    if(EXISTS ${path})
        file(READ ${path} magic LIMIT 4 HEX)
        expect("${program} is not an executable" magic STREQUAL "7f454c46")
        # A search path of its own ($ORIGIN above all) would let a copy
        # load libraries planted beside it.
        execute_process(COMMAND ${READELF} -d ${path} RESULT_VARIABLE result OUTPUT_VARIABLE dynamic
                        ERROR_VARIABLE dynamic)
        string(REGEX MATCH "\\((RUNPATH|RPATH)\\)[^\n]*" search_path "${dynamic}")
        if(NOT result EQUAL 0 OR NOT dynamic MATCHES "NEEDED")
            list(APPEND failures "readelf cannot read the dynamic section of ${program}")
        elseif(search_path)
            list(APPEND failures "${program} carries a library search path: ${search_path}")
        endif()
    endif()
endforeach()

# The installed tool writes a report, PDF and all: it finds its report
# program, and only that program links Qt Gui.
if(CLI AND EXISTS ${PREFIX}/bin/bldc-config-cli)
    set(work ${PREFIX}-report)
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work})
    string(REPEAT "A" 64 words) # a 64-byte parameter file, each word 0x4141
    file(WRITE ${work}/drive.esp "${words}")
    execute_process(COMMAND ${PREFIX}/bin/bldc-config-cli report --file ${work}/drive.esp --pdf ${work}/drive.pdf
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(pdf_magic "")
    if(EXISTS ${work}/drive.pdf)
        file(READ ${work}/drive.pdf pdf_magic LIMIT 5)
    endif()
    expect("the installed bldc-config-cli cannot write a report (status ${result}): ${output}"
           result EQUAL 0 AND pdf_magic MATCHES "^%PDF-")
    foreach(program IN ITEMS bin/bldc-config-cli libexec/bldc-config/bldc-config-report)
        execute_process(COMMAND ${READELF} -d ${PREFIX}/${program} OUTPUT_VARIABLE dynamic ERROR_QUIET)
        string(FIND "${dynamic}" "libQt6Gui" gui)
        set(links_gui FALSE)
        if(gui GREATER -1)
            set(links_gui TRUE)
        endif()
        if(program MATCHES "report")
            expect("${program} does not link Qt Gui, which it needs for the PDF" links_gui)
        else()
            expect("${program} links Qt Gui: every command would load it" NOT links_gui)
        endif()
    endforeach()
    file(REMOVE_RECURSE ${work})
endif()

# The desktop entry: exactly one, starting an installed program, with an icon.
file(GLOB entries ${PREFIX}/share/applications/*.desktop)
list(LENGTH entries count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one desktop entry in share/applications, found ${count}: ${entries}")
endif()
get_filename_component(entry_id ${entries} NAME)
file(STRINGS ${entries} exec_line REGEX "^Exec=")
file(STRINGS ${entries} icon_line REGEX "^Icon=")
string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" exec "${exec_line}")
string(REGEX REPLACE "^Icon=" "" icon_name "${icon_line}")
expect("the desktop entry starts '${exec}', which is not installed" exec IN_LIST programs)
expect("the desktop entry names no icon" icon_name)

# The icon: the scalable one, and each PNG as large as its folder says.
set(hicolor ${PREFIX}/share/icons/hicolor)
expect("no scalable icon ${icon_name}.svg" EXISTS ${hicolor}/scalable/apps/${icon_name}.svg)
foreach(size 48 128 256)
    set(png ${hicolor}/${size}x${size}/apps/${icon_name}.png)
    if(NOT EXISTS ${png})
        list(APPEND failures "no ${size}x${size} icon")
        continue()
    endif()
    # The PNG signature, then the IHDR chunk's width and height.
    file(READ ${png} header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 32 8 width_hex)
    string(SUBSTRING "${header}" 40 8 height_hex)
    math(EXPR width "0x${width_hex}")
    math(EXPR height "0x${height_hex}")
    expect("the ${size}x${size} icon is no PNG" signature STREQUAL "89504e470d0a1a0a")
    expect("the ${size}x${size} icon is ${width}x${height}" width EQUAL ${size} AND height EQUAL ${size})
endforeach()

# The AppStream metadata launches the entry installed beside it.
file(GLOB metainfos ${PREFIX}/share/metainfo/*.metainfo.xml)
list(LENGTH metainfos count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one AppStream file in share/metainfo, found ${count}: ${metainfos}")
endif()
file(READ ${metainfos} metainfo)
string(REGEX MATCH "<launchable type=\"desktop-id\">([^<]*)</launchable>" launchable "${metainfo}")
expect("the AppStream file launches '${CMAKE_MATCH_1}', not '${entry_id}'" CMAKE_MATCH_1 STREQUAL entry_id)
expect("the licence is not GPL-3.0-or-later" metainfo MATCHES "<project_license>GPL-3.0-or-later</project_license>")
if(metainfo MATCHES "<screenshot")
    expect("the screenshot has no caption" metainfo MATCHES "<screenshot[^>]*>[^<]*<caption>[^<]+</caption>")
endif()
# A made-up address sends software centres, and the validator when it may
# use the network, to nowhere.
expect("the AppStream file names an address that cannot exist" NOT metainfo MATCHES "\\.invalid[/<\"]")
# Software centres find every program the package holds through it.
foreach(program IN LISTS programs)
    expect("the AppStream file does not provide ${program}" metainfo MATCHES "<binary>${program}</binary>")
endforeach()
expect("no copyright notice" EXISTS ${PREFIX}/share/doc/bldc-config/copyright)
expect("no changelog" EXISTS ${PREFIX}/share/doc/bldc-config/changelog.gz)

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "The installed tree is wrong:\n  ${text}")
endif()

# The validators last: a missing one skips, but only once the rest passed.
set(missing "")
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
    execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${entries}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    # It exits 0 for hints and warnings too: anything it says is a fault.
    if(NOT result EQUAL 0 OR NOT output STREQUAL "")
        message(FATAL_ERROR "desktop-file-validate refuses ${entry_id}:\n${output}")
    endif()
else()
    list(APPEND missing desktop-file-validate)
endif()
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
    execute_process(COMMAND ${APPSTREAMCLI} validate --no-net --no-color ${metainfos}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "appstreamcli refuses the AppStream file:\n${output}")
    endif()
else()
    list(APPEND missing appstreamcli)
endif()
if(missing)
    message("validator missing: ${missing}")
endif()
message("installed tree checked in ${PREFIX}")
