# The fuzz targets, shared by the fuzz build (fuzz/CMakeLists.txt) and the
# replay tests of the ordinary build (tests/fuzz/CMakeLists.txt). Target T is
# fuzz_T.cpp, with its seeds in corpus/T/ and the inputs that once found a
# fault in regressions/T/; CELANTO_FUZZ_LIBS_T names what it links besides
# the core.
set(CELANTO_FUZZ_TARGETS
    pdf_document
    tesseract_tsv
    word_lists
    anonymization_options
    ui_prefs
    update_reply
    batch_options)
set(CELANTO_FUZZ_LIBS_batch_options celanto_batch_parts)

# Helpers every target links: the application object, a scratch folder.
function(celanto_fuzz_support_library)
    add_library(celanto_fuzz_support STATIC
        ${CMAKE_SOURCE_DIR}/fuzz/fuzz_support.cpp ${CMAKE_SOURCE_DIR}/fuzz/fuzz_support.h)
    target_link_libraries(celanto_fuzz_support PUBLIC celanto_window_models)
endfunction()
