#pragma once

// The one-page report written beside every anonymised PDF: file names, sizes
// and digests, processing parameters and counts per type. It never carries an
// entity value: ReportData holds none.

#include "review/report_data.h"

#include <QString>

namespace celanto {

// The logo shipped in the resource folder.
QString report_logo_path();

// Writes the report atomically to report_path. A missing or unreadable logo
// leaves the report without it; every other failure throws (PdfError,
// OutputError).
void _generate_report_pdf(const QString& report_path, const ReportData& data,
                          const QString& logo_path = report_logo_path());

// A web address without its scheme and trailing slash, as the footer shows it.
QString address_without_scheme(const QString& url);

}  // namespace celanto
