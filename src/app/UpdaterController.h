#pragma once

#include <QObject>

class QWidget;

// Stands in for a software-update service. This build is updated through
// the package or the source it was installed from, so the controller makes
// no network request and never claims that the application is up to date:
// a check tells the user where updates come from.
class UpdaterController : public QObject
{
    Q_OBJECT
public:
    explicit UpdaterController(QObject *parent = nullptr);

    void startUpdater();
    bool isStarted() const { return m_started; }

    // The user asked for a check: explains how this build gets updates, in a
    // window-modal message over `parent`.
    void checkForUpdates(QWidget *parent);

    static QString checkMessage();

private:
    bool m_started = false;
};
