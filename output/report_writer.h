#pragma once

// The one-page report written beside every anonymised PDF: file names, sizes
// and digests, processing parameters and counts per type. It never carries an
// entity value: ReportData holds none.

#include "base/environment.h"
#include "output/report_data.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace celanto {

// What the report shows of its maker besides the figures.
struct ReportBranding {
    QString logo_path;    // a missing or unreadable logo leaves the report without it
    QString website_url;  // the footer's address, shown without its scheme

    // The logo shipped in the resource folder and the maker's web site.
    static ReportBranding of(const Environment& environment);
};

// The report as PDF bytes. Every failure but the logo's throws (PdfError).
[[nodiscard]] QByteArray report_pdf(const ReportData& data, const ReportBranding& branding);
// The same, written atomically to report_path (also FileError).
void _generate_report_pdf(const QString& report_path, const ReportData& data, const ReportBranding& branding);

// The closing statement, line by line (an empty line only advances). It says
// no more than was done: unread pages written black and flagged occurrences
// left uncovered are named.
QStringList report_statement(const ReportData& data);

// A web address without its scheme and trailing slash, as the footer shows it.
QString address_without_scheme(const QString& url);

}  // namespace celanto
