#pragma once

// The one-page report written beside every anonymised PDF: file names, sizes
// and digests, processing parameters and counts per type. It never carries an
// entity value: ReportData holds none.

#include "app/environment.h"
#include "review/report_data.h"

#include <QString>

namespace celanto {

// What the report shows of its maker besides the figures.
struct ReportBranding {
    QString logo_path;    // a missing or unreadable logo leaves the report without it
    QString website_url;  // the footer's address, shown without its scheme

    // The logo shipped in the resource folder and the maker's web site.
    static ReportBranding of(const Environment& environment);
};

// Writes the report atomically to report_path. Every failure but the logo's
// throws (PdfError, FileError).
void _generate_report_pdf(const QString& report_path, const ReportData& data, const ReportBranding& branding);

// A web address without its scheme and trailing slash, as the footer shows it.
QString address_without_scheme(const QString& url);

}  // namespace celanto
