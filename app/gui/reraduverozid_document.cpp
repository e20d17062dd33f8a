// Opening documents, and the page view and manual rectangles, which live in
// the page view panel.

#include "app/gui/reraduverozid.h"

#include "widgets/prompts.h"
#include "app/gui/recent_documents.h"
#include "document/document_loader.h"
#include "document/gui/page_view_panel.h"
#include "review/gui/entities_tree_panel.h"

#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>

namespace celanto {

// ---------------------------------------------------------------------------
// Loading

void RERAduverozid::load_pdf()
{
    // The start folder is the one kept under "open", the key that load_pdf_from_path() writes
    // after a successful opening.
    const QString path = prompts_.open_file(this, QStringLiteral("Seleziona PDF"), QStringLiteral("PDF (*.pdf)"),
                                            recent_->remembered_folder(QStringLiteral("open")));
    // An empty path means no file was chosen, so a cancelled dialog ends here without a message.
    if (!path.isEmpty())
        load_pdf_from_path(path);
}

// The file dialog, a drop and the recent-files menu all end up here. Each early return comes
// before the switch further down, so a file that cannot be opened, is refused, or is declined at
// the unsaved-review question leaves the open document in place. Keep new checks above the switch:
// past it the previous review is gone.
void RERAduverozid::load_pdf_from_path(const QString& path)
{
    if (path.isEmpty())
        return;
    // Workers are reading the open document: it must not be replaced.
    if (analysis_running()) {
        prompts_.warning(this, QStringLiteral("Analisi in corso"),
                         QStringLiteral("Attendi la fine dell'analisi prima di aprire un altro documento."));
        return;
    }
    // The new document is held in this local until every check has passed; pdf_document still
    // points to the old one meanwhile.
    LoadOutcome outcome;
    try {
        // Failure arrives in two forms: an exception, which is logged and shown with its own text,
        // or a filled-in refusal, which brings its own title and message.
        outcome = open_checked_pdf(path);
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        qCritical().noquote() << QStringLiteral("Errore in load_pdf_from_path: %1").arg(text);
        prompts_.error(this, QStringLiteral("Errore apertura PDF"),
                       QStringLiteral("Impossibile aprire il PDF:\n%1").arg(text));
        return;
    }
    if (outcome.refusal) {
        // The user sees the refusal in either case; this flag only decides whether its detail also
        // goes to the log as an error.
        if (outcome.refusal->log_as_failure)
            qCritical().noquote() << QStringLiteral("Errore in load_pdf_from_path: %1").arg(outcome.refusal->detail);
        prompts_.error(this, outcome.refusal->title, outcome.refusal->message);
        return;
    }
    // With neither a refusal nor a document there is nothing to show or open, so the call ends
    // silently.
    if (!outcome.document)
        return;
    // Only a document that opened replaces the review of the one before.
    if (!recent_->confirm_discard_review())
        return;

    // The switch: the previous document and everything found in it go.
    const QString name = QFileInfo(path).fileName();
    // detection_work() hands out the raw pointer behind pdf_document, so this assignment must not
    // happen while such work is still running.
    pdf_document = std::move(outcome.document);
    pdf_path = path;
    total_pages = outcome.page_count;
    document.clear();
    // The tree and the extracted text belonged to the previous document.
    entities_panel_->clear();
    text_display_->clear();
    page_view_->show_new_document();
    current_pdf_name = name;
    // Comes after document.clear(), so that what is marked as saved is the empty review of the new
    // document and not the choices made on the previous one.
    recent_->mark_review_saved();
    update_status(QStringLiteral("Documento caricato"));
    // Kept apart from the "save" folder, so that opening a file does not move the place where
    // copies are written.
    recent_->remember_folder(QStringLiteral("open"), QFileInfo(path).absolutePath());
    recent_->remember_recent_file(path);
    // Comes once the document and the page view have both changed, because the enabled states are
    // computed from the two of them.
    refresh_commands();
    // What a repaired file shows may not be what was written: the user
    // checks the pages before trusting the review.
    if (outcome.repaired)
        prompts_.warning(this, QStringLiteral("Attenzione"), REPAIRED_NOTICE);
}

// Removes outer spaces and one pair of braces around the whole path: " {/tmp/a b.pdf} " is trimmed
// to 14 characters, and mid(1, 12) leaves "/tmp/a b.pdf". A brace on one side only is kept, and
// "{}" becomes empty, which the drop handler ignores.
QString RERAduverozid::_normalize_dropped_path(const QString& raw)
{
    QString path = raw.trimmed();
    if (path.startsWith(QLatin1Char('{')) && path.endsWith(QLatin1Char('}')))
        path = path.mid(1, path.size() - 2).trimmed();
    return path;
}

void RERAduverozid::_handle_pdf_drop(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // One document at a time: several files are refused as a whole rather
    // than opening one of them by chance.
    if (paths.size() > 1) {
        prompts_.warning(this, QStringLiteral("Troppi file"), QStringLiteral("Trascina un solo file PDF alla volta."));
        return;
    }
    // load_pdf_from_path() reports a failed opening by itself; this outer catch is for whatever
    // else throws while the drop is handled, so that it does not escape into the event loop.
    try {
        const QString path = _normalize_dropped_path(paths.first());
        if (path.isEmpty())
            return;
        // The braces have to be gone by now, since "{atto.pdf}" does not end in ".pdf". Only the
        // name is tested here, in any case, so "ATTO.PDF" goes through.
        if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
            prompts_.warning(this, QStringLiteral("Formato non valido"),
                             QStringLiteral("Puoi trascinare solo file PDF."));
            return;
        }
        load_pdf_from_path(path);
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        qCritical().noquote() << QStringLiteral("Errore nel drag&drop del PDF: %1").arg(text);
        prompts_.error(this, QStringLiteral("Errore"),
                       QStringLiteral("Impossibile caricare il file trascinato:\n%1").arg(text));
    }
}

// ---------------------------------------------------------------------------
// Page view and manual rectangles

void RERAduverozid::display_page()
{
    page_view_->display_page();
}

void RERAduverozid::prev_page()
{
    page_view_->prev_page();
}

void RERAduverozid::next_page()
{
    page_view_->next_page();
}

void RERAduverozid::zoom_in()
{
    page_view_->zoom_in();
}

void RERAduverozid::zoom_out()
{
    page_view_->zoom_out();
}

void RERAduverozid::_show_empty_canvas_placeholder()
{
    page_view_->_show_empty_canvas_placeholder();
}

PlaceholderPalette RERAduverozid::_get_dnd_theme_colors() const
{
    return page_view_->_get_dnd_theme_colors();
}

void RERAduverozid::configure_dnd_button_style()
{
    page_view_->configure_dnd_button_style();
}

void RERAduverozid::toggle_drawing_mode()
{
    // The mode is stored in the page view; the label and status line here only follow it, so
    // changing it there directly would leave them out of step. Since this is a toggle, a caller
    // that wants drawing on must check the mode first, as generate_anonymized_pdf() does.
    if (page_view_->drawing_mode() == DrawingMode::VIEW) {
        page_view_->set_drawing_mode(DrawingMode::DRAW);
        mode_label_->setText(QStringLiteral("Modalità: Disegno Rettangoli"));
        update_status(QStringLiteral("Modalità disegno attiva - Clicca e trascina per disegnare rettangoli"));
    } else {
        page_view_->set_drawing_mode(DrawingMode::VIEW);
        mode_label_->setText(QStringLiteral("Modalità: Cerca e anonimizza"));
        update_status(QStringLiteral("Modalità visualizzazione attiva"));
    }
}

// The three mouse handlers pass the position on unchanged, in canvas coordinates; any conversion
// to page coordinates is left to the panel.
void RERAduverozid::on_canvas_click(const QPointF& canvas_pos)
{
    page_view_->on_canvas_click(canvas_pos);
}

void RERAduverozid::on_canvas_drag(const QPointF& canvas_pos)
{
    page_view_->on_canvas_drag(canvas_pos);
}

void RERAduverozid::on_canvas_release(const QPointF& canvas_pos)
{
    page_view_->on_canvas_release(canvas_pos);
}

void RERAduverozid::undo_last_action()
{
    page_view_->undo_last_action();
}

void RERAduverozid::clear_all_rectangles()
{
    page_view_->clear_all_rectangles();
}

void RERAduverozid::update_rect_list()
{
    page_view_->update_rect_list();
}

void RERAduverozid::delete_selected_rect()
{
    page_view_->delete_selected_rect();
}

void RERAduverozid::goto_rect_page()
{
    page_view_->goto_rect_page();
}

}  // namespace celanto
