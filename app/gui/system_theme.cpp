#include "app/gui/system_theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStyleHints>
#include <QVariant>

#include <stdexcept>

namespace celanto {

namespace {

constexpr int DBUS_TIMEOUT_MS = 500;
constexpr int GSETTINGS_TIMEOUT_MS = 1000;

// The portal's "color-scheme": 1 prefers dark, 2 prefers light, 0 says
// nothing. Empty also when there is no session bus or no portal.
QString from_portal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = bus.call(call, QDBus::Block, DBUS_TIMEOUT_MS);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // The value comes wrapped in a variant, and older portals wrap it twice.
    QVariant value = reply.arguments().constFirst();
    for (int depth = 0; depth < 2 && value.canConvert<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        return {};
    if (scheme == 1)
        return QStringLiteral("dark");
    if (scheme == 2)
        return QStringLiteral("light");
    return {};
}

// One GNOME setting, without its quotes; empty when gsettings is missing or
// the key does not exist. Throws when gsettings cannot be run to the end.
QString gsettings_value(const QString& program, const QString& key)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), key});
    process.start();
    if (!process.waitForStarted(GSETTINGS_TIMEOUT_MS) || !process.waitForFinished(GSETTINGS_TIMEOUT_MS)) {
        process.kill();
        process.waitForFinished(100);
        throw std::runtime_error("gsettings non ha risposto");
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};  // an older desktop without the key
    QString value = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
        value = value.mid(1, value.size() - 2);
    return value;
}

QString from_gnome_settings()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty())
        return {};
    const QString scheme = gsettings_value(program, QStringLiteral("color-scheme"));
    if (scheme == QLatin1String("prefer-dark"))
        return QStringLiteral("dark");
    if (scheme == QLatin1String("prefer-light"))
        return QStringLiteral("light");
    // Desktops before the colour-scheme key: a dark GTK theme is named so.
    if (gsettings_value(program, QStringLiteral("gtk-theme")).contains(QLatin1String("dark"), Qt::CaseInsensitive))
        return QStringLiteral("dark");
    return {};
}

}  // namespace

QString query_system_color_scheme()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark:
        return QStringLiteral("dark");
    case Qt::ColorScheme::Light:
        return QStringLiteral("light");
    default:
        break;
    }
#endif
    if (QString answer = from_portal(); !answer.isEmpty())
        return answer;
    return from_gnome_settings();
}

}  // namespace celanto
