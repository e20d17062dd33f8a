# Fails when a core file reaches into the window layer.
#
#   cmake -DROOT=<tree> -DWIDGET_HEADERS=<QtWidgets include folder> -P check_layering.cmake
#
# Core files are the C++ files under app/, document/, detection/, review/,
# output/, tools/, tests/ and fuzz/ that are not inside a gui/ folder. A core
# file may not include a header from a gui/ folder, a Qt Widgets header (any
# name the Qt Widgets include folder holds, with or without the QtWidgets/
# prefix), or MuPDF; MuPDF is included by the PDF layer only. The core
# subsystems come in the order a document travels (document, detection,
# review, output): a file of one includes none of a later one.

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
set(core_order document detection review output)

set(problems "")
foreach(folder app document detection review output tools tests fuzz)
    file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
    foreach(source IN LISTS sources)
        if(source MATCHES "(^|/)gui/" OR source MATCHES "^tests/layering/")
            continue()
        endif()
        string(REGEX REPLACE "/.*" "" source_folder "${source}")
        list(FIND core_order ${source_folder} source_rank)
        file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header "${line}")
            string(REGEX REPLACE "^QtWidgets/" "" bare "${header}")
            if(header MATCHES "(^|/)gui/")
                string(APPEND problems "  ${source}: includes the window header ${header}\n")
            elseif(bare IN_LIST widget_headers OR header MATCHES "^QtWidgets/")
                string(APPEND problems "  ${source}: includes the widget header ${header}\n")
            elseif(header MATCHES "^mupdf/" AND NOT source IN_LIST pdf_layer)
                string(APPEND problems "  ${source}: includes ${header} outside the PDF layer\n")
            elseif(source_rank GREATER -1 AND header MATCHES "^[a-z_]+/")
                string(REGEX REPLACE "/.*" "" header_folder "${header}")
                list(FIND core_order ${header_folder} header_rank)
                if(header_rank GREATER source_rank)
                    string(APPEND problems "  ${source}: includes ${header} of a later layer\n")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if(problems)
    message(FATAL_ERROR "Core files that reach into the window layer, MuPDF or a later layer:\n${problems}")
endif()
message(STATUS "Layering holds: no core file includes a window, widget or MuPDF header, or one of a later "
               "layer.")
