/*
 * Builds the AppState and the updater controller as children of the application object, creates
 * the main window on the first show(), and starts restoring the last connection after the window
 * is shown.
 */
#include "app/TarnelApp.h"

#include "app/MainWindow.h"
#include "app/UpdaterController.h"
#include "database/ConnectionManager.h"

#include <QPointer>

TarnelApp::TarnelApp(std::shared_ptr<SecretStore> secrets, AppState::AdapterFactory adapterFactory,
                     QObject *parent)
    : QObject(parent)
    , m_appState(new AppState(std::move(secrets), std::move(adapterFactory), this))
    , m_updater(new UpdaterController(this))
{
    m_updater->startUpdater();
}

TarnelApp::~TarnelApp()
{
    // The window holds pointers to the state and the updater, so it goes before QObject deletes
    // those children.
    m_window.reset();
}

void TarnelApp::show()
{
    // Only the first show() creates the window; a later call shows the same window again but also
    // runs startUp() again.
    if (!m_window)
        m_window = std::make_unique<MainWindow>(m_appState, m_updater);
    m_window->show();
    startUp();
}

QCoro::Task<void> TarnelApp::startUp()
{
    // Passwords are read when needed: at launch only the restored
    // connection's.
    co_await m_appState->restoreLastConnection();
}
