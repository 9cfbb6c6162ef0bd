#pragma once

#include <QMainWindow>
#include <QPointer>

class AppState;
class ContentView;
class QAction;
class QScreen;
class QToolBar;
class UpdaterController;

// The one window: the main view, the toolbar with the detail mode switch and
// the menu commands "New Connection…", "Quit", "Disconnect" and "Check for
// Updates…".
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(AppState *state, UpdaterController *updater, QWidget *parent = nullptr);

    ContentView *contentView() const { return m_content; }
    QAction *newConnectionAction() const { return m_newConnection; }
    QAction *quitAction() const { return m_quit; }
    QAction *disconnectAction() const { return m_disconnect; }
    QAction *checkForUpdatesAction() const { return m_checkForUpdates; }

protected:
    bool event(QEvent *event) override;
    // With unsaved work the close waits for the user's answer, and happens
    // only once the work is saved or dropped.
    void closeEvent(QCloseEvent *event) override;

private:
    void fitToScreen(QSize wanted);
    void queueFit();
    void watchScreen(QScreen *screen);
    void updateCommands();

    AppState *m_state;
    bool m_closeAllowed = false;
    ContentView *m_content;
    QAction *m_newConnection;
    QAction *m_quit;
    QAction *m_disconnect;
    QAction *m_checkForUpdates;
    QToolBar *m_toolbar;
    QPointer<QScreen> m_watchedScreen;
    bool m_screenWatched = false;
    // The frame's extra width and height the window was last fitted with.
    QSize m_fittedMargins;
    bool m_fitQueued = false;
};
