# Fails when an include runs against the layers.
#
#   cmake -DROOT=<tree> -DWIDGET_HEADERS=<QtWidgets include folder> -P check_layering.cmake
#
# The program's folders, bottom to top, in the order a document travels:
#
#   base/                                     errors, files, logging, environment
#   document/ detection/ review/ output/      reading, detecting, the review, writing
#   app/ (its own files) and tools/           the window's services; the batch
#   widgets/                                  the shared widget kit
#   document/gui/ detection/gui/ review/gui/ output/gui/   the panels
#   app/gui/                                  the main window
#
# A file may include the program's headers from its own folder and from the
# folders below it, never from a folder above it or beside it (tools/ and
# app/ stand side by side). Besides, a core file (any file outside a gui/
# folder and widgets/, tests and fuzzers included) may not include a window
# header or a Qt Widgets header (any name the Qt Widgets include folder holds,
# with or without the QtWidgets/ prefix), and MuPDF is included by the PDF
# layer only. Tests and fuzzers may include any layer of the program; the
# window benchmarks under bench/ are not checked.

cmake_minimum_required(VERSION 3.25)
if(NOT ROOT OR NOT WIDGET_HEADERS)
    message(FATAL_ERROR "usage: cmake -DROOT=<tree> -DWIDGET_HEADERS=<dir> -P check_layering.cmake")
endif()

file(GLOB widget_headers RELATIVE ${WIDGET_HEADERS} ${WIDGET_HEADERS}/*)
if(NOT widget_headers)
    message(FATAL_ERROR "no Qt Widgets headers in ${WIDGET_HEADERS}")
endif()
list(APPEND widget_headers QtWidgets)

set(pdf_layer document/mupdf_support.h)

# The layer of a path's folder, from the bottom; the folders of one floor
# share a number only where they may not include each other.
set(floors
    base 0
    document 1 detection 2 review 3 output 4
    app 5 tools 5
    widgets 6
    document/gui 7 detection/gui 8 review/gui 9 output/gui 10
    app/gui 11)
function(layer_of path out_layer out_folder)
    set(${out_layer} "" PARENT_SCOPE)
    set(${out_folder} "" PARENT_SCOPE)
    set(best "")
    list(LENGTH floors count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET floors ${i} folder)
        list(GET floors ${j} layer)
        string(LENGTH "${folder}" length)
        string(LENGTH "${best}" best_length)
        if(path MATCHES "^${folder}/" AND length GREATER best_length)
            set(best ${folder})
            set(best_layer ${layer})
        endif()
    endforeach()
    if(best)
        set(${out_layer} ${best_layer} PARENT_SCOPE)
        set(${out_folder} ${best} PARENT_SCOPE)
    endif()
endfunction()

set(problems "")
foreach(folder base app widgets document detection review output tools tests fuzz)
    file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
    foreach(source IN LISTS sources)
        if(source MATCHES "^tests/layering/")
            continue()
        endif()
        set(window_file FALSE)
        if(source MATCHES "(^|/)gui/" OR source MATCHES "^widgets/")
            set(window_file TRUE)
        endif()
        layer_of(${source} source_layer source_folder)
        file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header "${line}")
            string(REGEX REPLACE "^QtWidgets/" "" bare "${header}")
            if(NOT window_file AND (header MATCHES "(^|/)gui/" OR header MATCHES "^widgets/"))
                string(APPEND problems "  ${source}: includes the window header ${header}\n")
            elseif(NOT window_file AND (bare IN_LIST widget_headers OR header MATCHES "^QtWidgets/"))
                string(APPEND problems "  ${source}: includes the widget header ${header}\n")
            elseif(header MATCHES "^mupdf/" AND NOT source IN_LIST pdf_layer)
                string(APPEND problems "  ${source}: includes ${header} outside the PDF layer\n")
            elseif(NOT source_layer STREQUAL "")
                layer_of(${header} header_layer header_folder)
                if(NOT header_layer STREQUAL "" AND NOT header_folder STREQUAL source_folder)
                    if(header_layer GREATER source_layer)
                        string(APPEND problems "  ${source}: includes ${header} from a higher layer\n")
                    elseif(header_layer EQUAL source_layer)
                        string(APPEND problems "  ${source}: includes ${header} from a folder beside its own\n")
                    endif()
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if(problems)
    message(FATAL_ERROR "Includes that run against the layers:\n${problems}")
endif()
message(STATUS "Layering holds: every include runs down the layers; no core file includes a window, widget "
               "or MuPDF header.")
