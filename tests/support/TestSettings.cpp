/*
 * Moves the test program's QSettings into this object's temporary folder, in INI format and apart
 * from the user's real settings, and empties it on creation and destruction; reset() is the shared
 * wipe.
 */
#include "TestSettings.h"

#include "database/PreferencesWriter.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

TestSettings::TestSettings()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("TarnelSQLTests"));
    QCoreApplication::setApplicationName(QStringLiteral("TarnelSQLTests"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    reset();
}

TestSettings::~TestSettings()
{
    reset();
}

void TestSettings::reset()
{
    // Pending preference writes are flushed first, so that they reach the store before the clear
    // instead of refilling it afterwards.
    PreferencesWriter::instance().flush();
    QSettings settings;
    settings.clear();
    settings.sync();
}
