#include "app/MainWindow.h"

#include "app/UpdaterController.h"
#include "shell/ConnectTasks.h"
#include "shell/ConnectionListView.h"
#include "shell/ContentView.h"
#include "shell/DetailModeControl.h"
#include "shell/TableListView.h"
#include "database/AppState.h"
#include "database/UnsavedWork.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QCloseEvent>
#include <QPointer>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <QWindow>

MainWindow::MainWindow(AppState *state, UpdaterController *updater, QWidget *parent)
    : QMainWindow(parent)
    , m_state(state)
    , m_content(new ContentView(state, this))
{
    setWindowTitle(QStringLiteral("TarnelSQL"));
    setCentralWidget(m_content);
    setUnifiedTitleAndToolBarOnMac(true);

    auto *toolbar = addToolBar(tr("Toolbar"));
    toolbar->setObjectName(QStringLiteral("mainToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->toggleViewAction()->setVisible(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    auto *spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    toolbar->addWidget(m_content->detailArea()->modeControlItem());

    QMenu *fileMenu = menuBar()->addMenu(tr("&File"));
    m_newConnection = fileMenu->addAction(tr("New Connection…"));
    m_newConnection->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(m_newConnection, &QAction::triggered, this,
            [this] { m_content->sidebar()->showNewConnectionSheet(); });
    fileMenu->addSeparator();
    // Closing every window ends the application; nothing is saved at quit.
    m_quit = fileMenu->addAction(tr("&Quit"));
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quit->setMenuRole(QAction::QuitRole);
    connect(m_quit, &QAction::triggered, qApp, &QApplication::closeAllWindows, Qt::QueuedConnection);

    QMenu *viewMenu = menuBar()->addMenu(tr("&View"));
    m_disconnect = viewMenu->addAction(tr("Disconnect"));
    m_disconnect->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    connect(m_disconnect, &QAction::triggered, this, [this] { ConnectTasks::disconnect(m_state); });
    connect(m_state, &AppState::activeAdapterChanged, this, &MainWindow::updateCommands);

    QMenu *helpMenu = menuBar()->addMenu(tr("&Help"));
    m_checkForUpdates = helpMenu->addAction(tr("Check for Updates…"));
    connect(m_checkForUpdates, &QAction::triggered, this, [this, updater] { updater->checkForUpdates(this); });

    m_toolbar = toolbar;
    connect(m_state, &AppState::showDatabasePickerChanged, this, &MainWindow::updateCommands);
    updateCommands();

    // What the content would like never widens the window: the views inside
    // give way (scroll, narrow, compact their bars) down to its minimum.
    fitToScreen(QSize(1100, 720));
}

bool MainWindow::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::Show:
        // Fitted again once shown, with whatever frame is known by then.
        if (windowHandle() && !m_screenWatched) {
            m_screenWatched = true;
            connect(windowHandle(), &QWindow::screenChanged, this, &MainWindow::watchScreen);
            watchScreen(windowHandle()->screen());
        }
        queueFit();
        break;
    case QEvent::WindowStateChange:
        // Back from maximised or full screen, the window is fitted again;
        // into those states, the fit leaves it alone.
        queueFit();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // The window manager draws its frame some time after the window
        // appears (on X11 once it has reparented the window); whenever the
        // frame differs from the one last fitted with, the window is fitted
        // again. Once it fits, fitting changes nothing, so this settles.
        if (isVisible() && frameGeometry().size() - size() != m_fittedMargins)
            queueFit();
        break;
    default:
        break;
    }
    return handled;
}

void MainWindow::queueFit()
{
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_fitQueued = false;
            fitToScreen(size());
        },
        Qt::QueuedConnection);
}

void MainWindow::watchScreen(QScreen *screen)
{
    if (m_watchedScreen)
        disconnect(m_watchedScreen, nullptr, this, nullptr);
    m_watchedScreen = screen;
    if (screen)
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { fitToScreen(size()); });
    fitToScreen(size());
}

// The window is 800 × 600 at least, unless the screen's work area is
// smaller; it never opens or grows past the work area, its frame included.
// A maximised or full-screen window is the window manager's to size and
// place: it is neither resized nor moved (either would take it out of that
// state), and its minimum never grows past its size.
void MainWindow::fitToScreen(QSize wanted)
{
    QScreen *shownOn = windowHandle() ? windowHandle()->screen() : screen();
    if (!shownOn)
        return;
    const QRect area = shownOn->availableGeometry();
    const QRect frame = frameGeometry();
    const QSize margins = isVisible() ? frame.size() - size() : QSize(0, 0);
    m_fittedMargins = margins;
    const QSize room = (area.size() - margins).expandedTo(QSize(1, 1));
    QSize least = QSize(800, 600).boundedTo(room);
    const bool placedByWindowManager = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    if (placedByWindowManager)
        least = least.boundedTo(size());
    if (minimumSize() != least)
        setMinimumSize(least);
    if (placedByWindowManager)
        return;
    const QSize fitted = wanted.boundedTo(room).expandedTo(least);
    if (fitted != size())
        resize(fitted);
    if (!isVisible())
        return;
    // Moved back inside when an edge lies past the work area.
    QRect placed(frameGeometry().topLeft(), fitted + margins);
    if (placed.right() > area.right())
        placed.moveRight(area.right());
    if (placed.bottom() > area.bottom())
        placed.moveBottom(area.bottom());
    if (placed.left() < area.left())
        placed.moveLeft(area.left());
    if (placed.top() < area.top())
        placed.moveTop(area.top());
    if (placed.topLeft() != frameGeometry().topLeft())
        move(placed.topLeft());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    UnsavedWork *work = m_state->unsavedWork();
    if (m_closeAllowed || !work->hasUnsavedWork()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // Asked, then closed again once the answer lets it.
    event->ignore();
    QPointer<MainWindow> self(this);
    work->resolveThen([self] {
        if (!self)
            return;
        self->m_closeAllowed = true;
        self->close();
        self->m_closeAllowed = false;
    });
}

void MainWindow::updateCommands()
{
    // The database picker keeps the keyboard and the pointer while it is
    // open, as a modal dialog would: no menu, shortcut or toolbar acts
    // behind it.
    const bool free = !m_state->showDatabasePicker();
    menuBar()->setEnabled(free);
    m_toolbar->setEnabled(free);
    m_newConnection->setEnabled(free);
    m_quit->setEnabled(free);
    m_checkForUpdates->setEnabled(free);
    m_disconnect->setEnabled(free && m_state->activeAdapter() != nullptr);
}
