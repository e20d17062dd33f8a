#include "tools/batch_done.h"

#include "base/files.h"
#include "document/pdf_document.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <exception>

namespace celanto::batch {

namespace {

// The digests the report gives, in the order it gives them: the original's,
// then the copy's.
QStringList report_digests(const QString& report)
{
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(report);
    QString text;
    for (int page = 0; page < document->page_count(); ++page)
        text += document->plain_text(page) + QLatin1Char('\n');
    static const QRegularExpression digest(QStringLiteral("Hash SHA-256:\\s*([0-9a-f]{64})"));
    QStringList digests;
    for (const QRegularExpressionMatch& match : digest.globalMatch(text))
        digests << match.captured(1);
    return digests;
}

}  // namespace

bool done_before(const BatchTarget& target)
{
    if (target.output.isEmpty() || target.report.isEmpty() || !QFileInfo(target.output).isFile() ||
        !QFileInfo(target.report).isFile())
        return false;
    try {
        const QStringList digests = report_digests(target.report);
        return digests.size() == 2 && digests[0] == sha256_file(target.input) &&
               digests[1] == sha256_file(target.output);
    } catch (const std::exception&) {
        // Unreadable: done again, which writes both anew.
        return false;
    }
}

}  // namespace celanto::batch
