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
#include <QToolBar>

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

    keepEveryControlReachable();
    resize(1100, 720);
}

bool MainWindow::event(QEvent *event)
{
    // The layouts have taken in the change that asked for this by now.
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::LayoutRequest)
        keepEveryControlReachable();
    return handled;
}

// The window is never smaller than 800 × 600, nor smaller than its content
// needs to show every control (a table open beside the inspector needs more
// width): it grows to fit rather than cutting off the bars along its edges.
void MainWindow::keepEveryControlReachable()
{
    const QSize needed = QSize(800, 600).expandedTo(layout()->totalMinimumSize());
    if (needed != minimumSize())
        setMinimumSize(needed);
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
