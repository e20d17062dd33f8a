// The analysis run and the "Testo Estratto" tab.

#include "app/reraduverozid.h"

#include "document/analysis.h"
#include "document/progress_dialog.h"

namespace celanto {

void RERAduverozid::_update_text_tab_from_page_texts() {}
void RERAduverozid::_post_analysis_update() {}
void RERAduverozid::_poll_analysis() {}
void RERAduverozid::_finish_analysis() {}
void RERAduverozid::run_ocr_analysis() {}
void RERAduverozid::on_text_search_changed() {}
void RERAduverozid::clear_text_search() {}

}  // namespace celanto
