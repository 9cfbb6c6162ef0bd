#pragma once

#include "database/AppState.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

class MainWindow;
class SecretStore;
class UpdaterController;

// The application object: the one AppState, the updater and the window.
// show() opens the window and starts the start-up task, which loads the
// stored passwords and restores the last connection.
class TarnelApp : public QObject
{
    Q_OBJECT
public:
    TarnelApp(std::shared_ptr<SecretStore> secrets, AppState::AdapterFactory adapterFactory,
              QObject *parent = nullptr);
    ~TarnelApp() override;

    AppState *appState() const { return m_appState; }
    UpdaterController *updaterController() const { return m_updater; }
    MainWindow *window() const { return m_window.get(); }

    void show();
    // The start-up task; its failures reach the banner through AppState.
    QCoro::Task<void> startUp();

private:
    AppState *m_appState;
    UpdaterController *m_updater;
    std::unique_ptr<MainWindow> m_window;
};
