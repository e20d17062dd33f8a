#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// One process-wide log: INFO and above, to standard error, one line per
// record: "2026-02-27 09:15:02,481 - INFO - message". Code logs with qInfo(),
// qWarning() and qCritical(); qDebug() lines are dropped.
namespace celanto {

void install_logging();
QString format_log_line(const QDateTime& when, QtMsgType type, const QString& message);

}  // namespace celanto
