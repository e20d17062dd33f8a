#include "review/anonymized_pdf_writer.h"

#include "app/environment.h"
#include "app/files.h"
#include "document/pdf_document.h"
#include "document/pdf_writer.h"
#include "review/report_writer.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace celanto {

namespace anonymization_texts {

QString page_status(int page_number, int total_pages)
{
    return QStringLiteral("Elaborazione pagina %1 di %2...").arg(page_number).arg(total_pages);
}

QString failure_message(const QString& error)
{
    return QStringLiteral("Errore durante la generazione: ") + error;
}

}  // namespace anonymization_texts

namespace {

constexpr double BYTES_PER_MB = 1024.0 * 1024.0;

bool is_flagged(const DocumentState& state, const QString& key)
{
    return state.anonymization_flags.value(key, false);
}

// Python-style integer division, rounding towards minus infinity.
int floor_div(int a, int b)
{
    return int(std::floor(double(a) / double(b)));
}

// The pixels of a picture touched by a page-space area at the given zoom,
// edges rounded outward and clipped to the picture. Empty when the area lies
// outside it or is not a number.
QRect touched_pixels(const PageRect& area, double zoom, QPointF origin, QSize size)
{
    const double x0 = std::floor(area.x0 * zoom - origin.x());
    const double y0 = std::floor(area.y0 * zoom - origin.y());
    const double x1 = std::ceil(area.x1 * zoom - origin.x());
    const double y1 = std::ceil(area.y1 * zoom - origin.y());
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return {};
    const int left = int(std::clamp(x0, 0.0, double(size.width())));
    const int top = int(std::clamp(y0, 0.0, double(size.height())));
    const int right = int(std::clamp(x1, 0.0, double(size.width())));
    const int bottom = int(std::clamp(y1, 0.0, double(size.height())));
    if (right <= left || bottom <= top)
        return {};
    return QRect(left, top, right - left, bottom - top);
}

QString plural(int count, const char* one, const char* many)
{
    return QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(count == 1 ? one : many);
}

}  // namespace

bool has_selected_redaction(const DocumentState& state)
{
    if (!state.rectangles.empty())
        return true;
    return std::any_of(state.anonymization_flags.begin(), state.anonymization_flags.end(),
                       [](const auto& entry) { return entry.second; });
}

QString UnlocatedOccurrences::pages_str() const
{
    // The same page list the entities tree shows.
    EntityData pages_only;
    for (int page : pages)
        pages_only.occurrences.push_back(EntityOccurrence{page, 0, 0, std::nullopt});
    return pages_only.pages_str();
}

UnlocatedOccurrences find_unlocated_occurrences(const DocumentState& state, int total_pages)
{
    UnlocatedOccurrences result;
    for (const auto& [key, entity] : state.found_entities) {
        if (!is_flagged(state, key))
            continue;
        int missing = 0;
        for (const EntityOccurrence& occurrence : entity.occurrences) {
            if (occurrence.rect || occurrence.page < 0 || occurrence.page >= total_pages)
                continue;
            ++missing;
            result.pages.insert(occurrence.page);
        }
        result.occurrences += missing;
        if (missing > 0)
            ++result.entities;
    }
    return result;
}

QString unlocated_question(const UnlocatedOccurrences& unlocated)
{
    const bool one = unlocated.occurrences == 1;
    const QString pages =
        (unlocated.pages.size() == 1 ? QStringLiteral("pagina ") : QStringLiteral("pagine ")) + unlocated.pages_str();
    QString text = plural(unlocated.occurrences, "occorrenza", "occorrenze") + QStringLiteral(" di ") +
                   plural(unlocated.entities, "entità selezionata", "entità selezionate") +
                   (one ? QStringLiteral(" non è stata localizzata") : QStringLiteral(" non sono state localizzate")) +
                   QStringLiteral(" (") + pages + QStringLiteral(").\n");
    text += one ? QStringLiteral("Resterà visibile nel PDF anonimizzato, a meno che non venga coperta a mano "
                                 "con un rettangolo.")
                : QStringLiteral("Resteranno visibili nel PDF anonimizzato, a meno che non vengano coperte a mano "
                                 "con un rettangolo.");
    text += QStringLiteral("\n\nContinuare comunque?");
    return text;
}

QString proposed_output_name(const QString& input_path)
{
    return QFileInfo(input_path).completeBaseName() + QStringLiteral("_anonimizzato.pdf");
}

QString report_path_for(const QString& output_path)
{
    const QFileInfo info(output_path);
    const QString suffix = info.suffix();
    QString stem = output_path;
    if (!suffix.isEmpty())
        stem.chop(suffix.size() + 1);
    return stem + QStringLiteral("_report.pdf");
}

std::optional<QString> output_path_problem(const QString& input_path, const QString& output_path)
{
    if (is_same_file(input_path, output_path))
        return QStringLiteral("Il file scelto è il documento originale, che verrebbe sovrascritto.\n"
                              "Scegli un altro nome o un'altra cartella per il PDF anonimizzato.");
    if (is_same_file(input_path, report_path_for(output_path)))
        return QStringLiteral("Il report del PDF anonimizzato sovrascriverebbe il documento originale.\n"
                              "Scegli un altro nome o un'altra cartella per il PDF anonimizzato.");
    return std::nullopt;
}

OutputPageLayout output_page_layout(double page_width, double page_height)
{
    OutputPageLayout layout;
    layout.landscape = page_width > page_height;
    layout.width = layout.landscape ? A4_WIDTH_LANDSCAPE : A4_WIDTH_PORTRAIT;
    layout.height = layout.landscape ? A4_HEIGHT_LANDSCAPE : A4_HEIGHT_PORTRAIT;
    if (!(page_width > 0) || !(page_height > 0))
        throw FileError(QStringLiteral("Pagina di dimensioni non valide"));
    layout.fit = std::min(layout.width / page_width, layout.height / page_height) * FIT_FACTOR;
    const double w = page_width * layout.fit;
    const double h = page_height * layout.fit;
    const double left = (layout.width - w) / 2;
    const double top = (layout.height - h) / 2;
    layout.target = PageRect{left, top, left + w, top + h};
    return layout;
}

RedactionPlan plan_redactions(const DocumentState& state, double display_scale, int total_pages)
{
    if (!(display_scale > 0) || !std::isfinite(display_scale))
        throw FileError(QStringLiteral("Scala di visualizzazione non valida"));
    RedactionPlan plan;
    for (const Rectangle& rectangle : state.rectangles) {
        if (rectangle.page >= 0 && rectangle.page < total_pages)
            plan[rectangle.page].push_back(rectangle.to_page(display_scale));
    }
    for (const auto& [key, entity] : state.found_entities) {
        if (!is_flagged(state, key))
            continue;
        for (const EntityOccurrence& occurrence : entity.occurrences) {
            if (occurrence.page < 0 || occurrence.page >= total_pages)
                continue;
            std::vector<PageRect>& areas = plan[occurrence.page];  // the page needs redaction either way
            if (occurrence.rect) {
                areas.push_back(*occurrence.rect);
                areas.insert(areas.end(), occurrence.more_rects.begin(), occurrence.more_rects.end());
            }
        }
    }
    return plan;
}

QImage render_redacted_page(PdfDocument& document, int page, const std::vector<PageRect>& areas)
{
    const PageRect bounds = document.page_bounds(page);
    const OutputPageLayout layout = output_page_layout(bounds.width(), bounds.height());
    const double zoom = RESOLUTION_FACTOR * layout.fit;

    QImage picture = document.render(page, zoom);
    if (picture.isNull())
        throw FileError(QStringLiteral("Impossibile disegnare la pagina %1").arg(page + 1));
    if (picture.format() != QImage::Format_RGB888) {
        // Transparency or a palette: flatten onto white.
        QImage flat(picture.size(), QImage::Format_RGB888);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, picture);
        picture = std::move(flat);
    }
    {
        // The picture's first pixel sits where MuPDF rounds the page's
        // corner to; for PDF pages that is the origin.
        const QPointF origin(std::floor(bounds.x0 * zoom + 0.001), std::floor(bounds.y0 * zoom + 0.001));
        QPainter painter(&picture);
        for (const PageRect& area : areas) {
            const QRect pixels = touched_pixels(area, zoom, origin, picture.size());
            if (!pixels.isEmpty())
                painter.fillRect(pixels, Qt::black);
        }
    }

    QImage canvas(int(layout.width * RESOLUTION_FACTOR), int(layout.height * RESOLUTION_FACTOR), QImage::Format_RGB888);
    canvas.fill(Qt::white);
    // The picture's own resolution: a new QImage takes the screen's, so the
    // JPEG header would differ between the window and the batch command.
    const int dots_per_metre = qRound(RESOLUTION_FACTOR * 72.0 / 0.0254);
    canvas.setDotsPerMeterX(dots_per_metre);
    canvas.setDotsPerMeterY(dots_per_metre);
    QPainter painter(&canvas);
    painter.drawImage(
        QPoint(floor_div(canvas.width() - picture.width(), 2), floor_div(canvas.height() - picture.height(), 2)),
        picture);
    painter.end();
    return canvas;
}

QByteArray encode_page_jpeg(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArrayLiteral("jpeg"));
    writer.setQuality(JPEG_QUALITY);
    writer.setOptimizedWrite(true);
    if (!writer.write(picture))
        throw FileError(QStringLiteral("Codifica JPEG non riuscita: ") + writer.errorString());
    return bytes;
}

QString orientation_text(int portrait_pages, int landscape_pages)
{
    if (portrait_pages > 0 && landscape_pages > 0)
        return QStringLiteral("%1 verticali, %2 orizzontali").arg(portrait_pages).arg(landscape_pages);
    if (landscape_pages > 0)
        return QStringLiteral("tutte orizzontali (A4 landscape)");
    return QStringLiteral("tutte verticali (A4 portrait)");
}

QString entity_type_label(const QString& type)
{
    static const QHash<QString, QString> labels = {
        // Detection types.
        {QStringLiteral("codice_fiscale"), QStringLiteral("Codici fiscali")},
        {QStringLiteral("partita_iva"), QStringLiteral("Partite IVA")},
        {QStringLiteral("email"), QStringLiteral("E-mail")},
        {QStringLiteral("telefono"), QStringLiteral("Numeri di telefono")},
        {QStringLiteral("sito_web"), QStringLiteral("URL/siti web")},
        {QStringLiteral("numero_ruolo"), QStringLiteral("Numeri di ruolo")},
        {QStringLiteral("numero_rea"), QStringLiteral("Numeri REA")},
        {QStringLiteral("iban"), QStringLiteral("IBAN")},
        {QStringLiteral("cap"), QStringLiteral("CAP")},
        {QStringLiteral("numero_repertorio"), QStringLiteral("Numeri di repertorio")},
        {QStringLiteral("data_il_giorno"), QStringLiteral("Date")},
        {QStringLiteral("nome_proprio"), QStringLiteral("Nomi propri")},
        {QStringLiteral("nome_dizionario"), QStringLiteral("Nomi (dizionario)")},
        {QStringLiteral("cognome_dizionario"), QStringLiteral("Cognomi (dizionario)")},
        {QStringLiteral("azienda_dizionario"), QStringLiteral("Aziende (dizionario)")},
        // Short keys some older entity sets carry.
        {QStringLiteral("nome"), QStringLiteral("Nomi")},
        {QStringLiteral("cognome"), QStringLiteral("Cognomi")},
        {QStringLiteral("phone"), QStringLiteral("Numeri di telefono")},
        {QStringLiteral("cf"), QStringLiteral("Codici fiscali")},
        {QStringLiteral("address"), QStringLiteral("Indirizzi")},
        {QStringLiteral("date"), QStringLiteral("Date")},
        {QStringLiteral("piva"), QStringLiteral("Partite IVA")},
        {QStringLiteral("targa"), QStringLiteral("Targhe")},
        {QStringLiteral("ip"), QStringLiteral("Indirizzi IP")},
        {QStringLiteral("url"), QStringLiteral("URL/siti web")},
    };
    return labels.value(type, QStringLiteral("Entità manuali"));
}

EntityTypeStats entity_type_stats(const DocumentState& state)
{
    EntityTypeStats stats;
    for (const auto& [key, entity] : state.found_entities) {
        if (!is_flagged(state, key))
            continue;
        EntityTypeCount& count = stats[entity_type_label(entity.type)];
        count.entities += 1;
        count.occurrences += entity.count();
    }
    return stats;
}

namespace {

ReportData build_report_data(const AnonymizationJob& job, const QString& orientation)
{
    const QFileInfo input(job.input_path);
    const QFileInfo output(job.output_path);
    const qint64 input_bytes = input.size();
    const qint64 output_bytes = output.size();

    ReportData data;
    data.version = VERSION_NUMBER;
    data.timestamp = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    data.original_filename = input.fileName();
    data.original_path = QDir::toNativeSeparators(input.absoluteFilePath());
    data.original_size_mb = double(input_bytes) / BYTES_PER_MB;
    data.output_filename = output.fileName();
    data.output_path = QDir::toNativeSeparators(output.absoluteFilePath());
    data.output_size_mb = double(output_bytes) / BYTES_PER_MB;
    data.reduction_pct = input_bytes > 0 ? double(input_bytes - output_bytes) / double(input_bytes) * 100.0 : 0.0;
    data.total_pages = job.total_pages;
    data.orientation_info = orientation;

    data.entity_type_stats = entity_type_stats(job.state);
    QSet<QString> types;
    for (const auto& [key, entity] : job.state.found_entities) {
        if (is_flagged(job.state, key))
            types.insert(entity.type);
    }
    data.auto_entity_types_count = int(types.size());
    for (const auto& [label, count] : data.entity_type_stats) {
        data.auto_entities_total += count.entities;
        data.auto_occurrences_total += count.occurrences;
    }
    data.manual_count = int(job.state.rectangles.size());

    data.original_hash = _sha256_file(job.input_path);
    data.output_hash = _sha256_file(job.output_path);
    return data;
}

}  // namespace

QString status_text(const WriteProgress& progress)
{
    namespace texts = anonymization_texts;
    switch (progress.step) {
    case WriteProgress::Step::Started:
        return texts::STATUS_STARTED;
    case WriteProgress::Step::Page:
        return texts::page_status(progress.page, progress.total_pages);
    case WriteProgress::Step::Report:
        return texts::STATUS_REPORT;
    }
    return {};
}

AnonymizationResult write_anonymized_pdf(const AnonymizationJob& job, const WriteProgressCallback& progress)
{
    const auto say = [&](WriteProgress::Step step, int page = 0) {
        if (progress)
            progress({step, page, job.total_pages});
    };
    if (const auto problem = output_path_problem(job.input_path, job.output_path))
        throw FileError(*problem);

    say(WriteProgress::Step::Started);
    const RedactionPlan plan = plan_redactions(job.state, job.display_scale, job.total_pages);
    AnonymizationResult result;
    int portrait = 0;
    int landscape = 0;
    {
        PdfWriter writer;
        for (int page = 0; page < job.total_pages; ++page) {
            say(WriteProgress::Step::Page, page + 1);
            const PageRect bounds = job.document.page_bounds(page);
            const OutputPageLayout layout = output_page_layout(bounds.width(), bounds.height());
            ++(layout.landscape ? landscape : portrait);
            const int out = writer.new_page(layout.width, layout.height);
            const auto planned = plan.find(page);
            if (planned == plan.end()) {
                writer.show_pdf_page(out, layout.target, job.document, page);
                ++result.vector_pages;
                continue;
            }
            // Only the encoded bytes outlive this iteration.
            const QByteArray jpeg = encode_page_jpeg(render_redacted_page(job.document, page, planned->second));
            writer.insert_jpeg(out, PageRect{0, 0, layout.width, layout.height}, jpeg);
            ++result.picture_pages;
        }
        writer.set_metadata(PdfMetadata{
            QStringLiteral("Dariduv ed Avivizuvuzirida VED"),
            QStringLiteral("RERAduverozid"),
            QStringLiteral("Documento Anonimizzato"),
            QStringLiteral("Documento con dati personali oscurati"),
            QStringLiteral("anonimizzato, privacy, GDPR"),
        });
        PdfSaveOptions options;
        options.clean = true;
        options.drop_unused_resources = true;
        write_file_atomically(job.output_path, [&](QIODevice& file) { writer.save_to(file, options); });
    }

    result.report = build_report_data(job, orientation_text(portrait, landscape));
    result.flagged_entities = result.report.auto_entities_total;
    result.manual_rectangles = result.report.manual_count;
    result.unlocated_occurrences = find_unlocated_occurrences(job.state, job.total_pages).occurrences;
    qInfo().noquote() << QStringLiteral("PDF anonimizzato scritto: %1 pagine (%2 come immagine, %3 vettoriali), "
                                        "%4 entità, %5 rettangoli manuali, %6 occorrenze non localizzate")
                             .arg(job.total_pages)
                             .arg(result.picture_pages)
                             .arg(result.vector_pages)
                             .arg(result.flagged_entities)
                             .arg(result.manual_rectangles)
                             .arg(result.unlocated_occurrences);

    result.report_path = report_path_for(job.output_path);
    say(WriteProgress::Step::Report);
    try {
        _generate_report_pdf(result.report_path, result.report, job.branding);
        result.report_written = true;
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("Report PDF non generato: ") + QString::fromUtf8(error.what());
    }
    return result;
}

QString completion_message(const AnonymizationResult& result)
{
    const ReportData& data = result.report;
    QStringList lines{
        QStringLiteral("Documento anonimizzato salvato con successo!"),
        QString(),
        QStringLiteral("File: ") + data.output_filename,
        QStringLiteral("Formato output: A4 (210x297 mm / 297x210 mm)"),
        QStringLiteral("Orientamento: ") + data.orientation_info,
        QStringLiteral("Entità automatiche anonimizzate: %1").arg(result.flagged_entities),
        QStringLiteral("Rettangoli manuali applicati: %1").arg(result.manual_rectangles),
    };
    if (result.unlocated_occurrences > 0)
        lines << QStringLiteral("Occorrenze non localizzate (non oscurate): %1").arg(result.unlocated_occurrences);
    lines << QStringLiteral("Pagine elaborate: %1").arg(data.total_pages)
          << QStringLiteral("Dimensione originale: %1 MB").arg(QString::number(data.original_size_mb, 'f', 2))
          << QStringLiteral("Dimensione finale: %1 MB").arg(QString::number(data.output_size_mb, 'f', 2))
          << QStringLiteral("Riduzione: %1%").arg(QString::number(data.reduction_pct, 'f', 1));
    if (result.report_written && QFileInfo::exists(result.report_path))
        lines << QStringLiteral("Report: ") + QFileInfo(result.report_path).fileName();
    return lines.join(QLatin1Char('\n'));
}

}  // namespace celanto
