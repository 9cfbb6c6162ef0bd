// The window on a small or scaled screen: it opens inside the screen's work
// area, frame included, never grows past it, and with everything of the
// table browser open at once (a row in the inspector, many filters, an edit
// pending whose save failed) every control stays visible, whole and
// clickable, at the opening size and at the window's minimum size, in every
// detail mode and in the sheets; and what the user must read there (why the
// server refused a change, a filter's operator and value) shows whole.
//
// One screen per run: "-screen WIDTHxHEIGHT@SCALE" (1024x768@1 unless
// given) is described to the offscreen platform before the application
// starts.

#include "FakeAdapterFactory.h"
#include "TestSettings.h"
#include "app/MainWindow.h"
#include "app/TarnelApp.h"
#include "browser/AddRowSheet.h"
#include "browser/CreateTableSheet.h"
#include "browser/FilterPanelView.h"
#include "browser/FieldRow.h"
#include "browser/FilterRowView.h"
#include "browser/PendingEditsBar.h"
#include "browser/RowInspectorView.h"
#include "browser/TableBottomBar.h"
#include "browser/TableDataState.h"
#include "browser/TableDataView.h"
#include "database/ConnectionManager.h"
#include "database/DatabaseError.h"
#include "database/MemorySecretStore.h"
#include "ui/LayoutMetrics.h"
#include "shell/ConnectionListView.h"
#include "shell/ContentView.h"
#include "shell/DatabasePickerSheet.h"
#include "shell/DetailModeControl.h"
#include "shell/PickerOverlay.h"
#include "shell/TableListView.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QWindow>

namespace ScreenFit {

// Describes one screen to the offscreen platform (frames drawn around
// windows, as a window manager would) and scales the interface.
inline void describeScreen(int width, int height, int scale)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("screen.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the screen description");
    file.write(QStringLiteral("{\"windowFrameMargins\": true, \"screens\": [{\"name\": \"small\", \"x\": 0, \"y\": 0,"
                              " \"width\": %1, \"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96,"
                              " \"dpr\": 1}]}")
                   .arg(width)
                   .arg(height)
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(path));
    if (scale != 1)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
}

// A control scrolled inside a list or a scroll area is reached by
// scrolling; what is checked here are the controls laid out in the window.
inline bool scrolls(const QWidget *widget, const QWidget *top)
{
    for (const QWidget *w = widget->parentWidget(); w && w != top; w = w->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget());
        if (area && area->viewport() == w)
            return true;
    }
    return false;
}

// Empty when `control` is shown whole in `top`: visible, at least its
// minimum size, every ancestor holding all of it, and nothing drawn over its
// centre. Otherwise what is wrong.
inline QString whyNotWhole(QWidget *control, QWidget *top)
{
    const QString name = control->objectName().isEmpty()
                             ? QString::fromLatin1(control->metaObject()->className())
                             : control->objectName();
    QString label;
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        label = button->text().isEmpty() ? button->toolTip() : button->text();
    const QString what = name + QStringLiteral(" \"") + label + QStringLiteral("\"");
    if (!control->isVisibleTo(top) || !top->isVisible())
        return what + QStringLiteral(" is hidden");
    const QSize least = control->minimumSizeHint().expandedTo(control->minimumSize());
    if (control->width() < least.width() || control->height() < least.height())
        return what + QStringLiteral(" is squeezed to %1x%2 (needs %3x%4)")
                          .arg(control->width()).arg(control->height()).arg(least.width()).arg(least.height());
    QRect rect = control->rect();
    for (QWidget *w = control; w != top; w = w->parentWidget()) {
        rect.translate(w->pos());
        QWidget *parent = w->parentWidget();
        if (!parent->rect().contains(rect))
            return what + QStringLiteral(" is cut off by %1 (%2,%3 %4x%5 in %6x%7)")
                              .arg(QString::fromLatin1(parent->metaObject()->className()))
                              .arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())
                              .arg(parent->width()).arg(parent->height());
    }
    QWidget *hit = top->childAt(rect.center());
    if (!hit || (hit != control && !control->isAncestorOf(hit)))
        return what + QStringLiteral(" is covered by %1").arg(hit ? QString::fromLatin1(hit->metaObject()->className())
                                                                  : QStringLiteral("nothing"));
    return {};
}

// Catches the mouse presses a click sends, so that probing a control does
// not run its action.
class PressCatcher : public QObject
{
public:
    QPointer<QObject> pressed;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (watched->isWidgetType())
                pressed = watched;
            return watched->isWidgetType();
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return watched->isWidgetType();
        default:
            return false;
        }
    }
};

// Empty when a click at the control's centre, sent to its window as the
// window system would, reaches it.
inline QString whyNotClickable(QWidget *control)
{
    QWidget *top = control->window();
    PressCatcher catcher;
    qApp->installEventFilter(&catcher);
    const QPoint at = control->mapTo(top, control->rect().center());
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
    qApp->removeEventFilter(&catcher);
    // Spaced out, so the next probe is not taken as a double-click.
    QTest::lastMouseTimestamp += 1000;
    auto *pressed = qobject_cast<QWidget *>(catcher.pressed.data());
    if (pressed && (pressed == control || control->isAncestorOf(pressed)))
        return {};
    return QStringLiteral("a click on %1 \"%2\" reaches %3")
        .arg(QString::fromLatin1(control->metaObject()->className()),
             qobject_cast<QAbstractButton *>(control) ? qobject_cast<QAbstractButton *>(control)->text() : QString(),
             pressed ? QString::fromLatin1(pressed->metaObject()->className()) : QStringLiteral("nothing"));
}

// Every control laid out in `top` (buttons, menus, fields), plus the named
// ones, is whole and clickable.
inline QStringList faults(QWidget *top, const QList<QWidget *> &named = {})
{
    QList<QWidget *> controls = named;
    const auto all = top->findChildren<QWidget *>();
    for (QWidget *w : all) {
        const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w)
                             || (qobject_cast<QLineEdit *>(w) && !qobject_cast<QComboBox *>(w->parentWidget()));
        if (control && w->isVisibleTo(top) && !scrolls(w, top) && !controls.contains(w))
            controls.append(w);
    }
    QStringList found;
    for (QWidget *control : std::as_const(controls)) {
        QString why = whyNotWhole(control, top);
        if (why.isEmpty() && control->isEnabled())
            why = whyNotClickable(control);
        if (!why.isEmpty())
            found.append(why);
    }
    return found;
}

// The height `label` needs to show all of its text at its present width:
// wrapped at spaces, and a word longer than a line broken inside it.
inline int neededHeight(const QLabel *label)
{
    const int width = label->contentsRect().width() - 2 * label->margin();
    QString text = label->text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return int(std::ceil(height)) + 2 * label->margin();
}

// Empty when `label` shows its whole text in its window: as high as the
// text needs at its width, and (unless it scrolls) inside every ancestor.
inline QString whyNotReadWhole(QLabel *label)
{
    QWidget *top = label->window();
    const QString what = QStringLiteral("\"%1\"").arg(label->text());
    if (!label->isVisibleTo(top))
        return what + QStringLiteral(" is hidden");
    const int needed = std::max(neededHeight(label), label->heightForWidth(label->width())
                                                         - label->contentsMargins().top()
                                                         - label->contentsMargins().bottom());
    if (label->contentsRect().height() < needed)
        return what + QStringLiteral(" has %1 px of the %2 it needs at %3 px wide")
                          .arg(label->contentsRect().height()).arg(needed).arg(label->contentsRect().width());
    if (scrolls(label, top))
        return {};
    QRect rect = label->rect();
    for (QWidget *w = label; w != top; w = w->parentWidget()) {
        rect.translate(w->pos());
        if (!w->parentWidget()->rect().contains(rect))
            return what + QStringLiteral(" is cut off by %1").arg(QString::fromLatin1(w->parentWidget()->metaObject()->className()));
    }
    return {};
}

// The width of the text area of a line edit, as its style lays it out.
inline int textAreaWidth(QLineEdit *field)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field)
                               .marginsRemoved(field->textMargins());
    return contents.width() - 2 * 2; // QLineEdit keeps two pixels free at either end
}

// The width of the text area of a combo box, as its style lays it out.
inline int textAreaWidth(QComboBox *box)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.rect = box->rect();
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    option.currentText = box->currentText();
    return box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
}

inline QString framed(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace ScreenFit

class TestScreenFit : public QObject
{
    Q_OBJECT

    TestSettings m_settings;
    std::shared_ptr<MemorySecretStore> m_secrets = std::make_shared<MemorySecretStore>();
    FakeAdapterFactory m_factory;
    std::unique_ptr<TarnelApp> m_app;

    MainWindow *window() const { return m_app->window(); }
    QRect workArea() const { return window()->screen()->availableGeometry(); }

    void saveConnection()
    {
        ConnectionConfig config;
        config.id = QUuid::createUuid();
        config.name = QStringLiteral("Local");
        config.host = QStringLiteral("localhost");
        config.username = QStringLiteral("alice");
        config.database = QStringLiteral("postgres");
        ConnectionManager manager(QStringLiteral("tarnel_saved_connections"), m_secrets);
        manager.addConnection(config);
        manager.setPassword(QStringLiteral("pw"), config.id);
        manager.setLastSelectedDatabase(QStringLiteral("shop"), config.id);
        manager.setLastActiveConnectionId(config.id);
        manager.saveDatabaseCache();
    }

    // The window's frame lies inside the work area, and its minimum (the
    // frame around it included) fits the work area too.
    void checkInsideWorkArea(const char *when)
    {
        const QRect frame = window()->frameGeometry();
        QVERIFY2(workArea().contains(frame),
                 qPrintable(QStringLiteral("%1: frame %2 outside the work area %3")
                                .arg(QLatin1String(when), ScreenFit::framed(frame), ScreenFit::framed(workArea()))));
        const QSize margins = frame.size() - window()->size();
        const QSize least = window()->minimumSize();
        QVERIFY2(least.width() <= 800 && least.height() <= 600,
                 qPrintable(QStringLiteral("%1: minimum %2x%3").arg(QLatin1String(when)).arg(least.width()).arg(least.height())));
        QVERIFY2(least.width() + margins.width() <= workArea().width()
                     && least.height() + margins.height() <= workArea().height(),
                 qPrintable(QStringLiteral("%1: minimum %2x%3 and frame do not fit the work area")
                                .arg(QLatin1String(when)).arg(least.width()).arg(least.height())));
        // Whatever is open, the content asks for no more than that, once
        // its layouts have taken in the last change.
        const auto fits = [this, least] {
            const QSize needed = window()->layout()->totalMinimumSize();
            return needed.width() <= least.width() && needed.height() <= least.height();
        };
        (void)QTest::qWaitFor(fits, 5000);
        const QSize needed = window()->layout()->totalMinimumSize();
        QVERIFY2(fits(), qPrintable(QStringLiteral("%1: the content needs %2x%3, more than the minimum %4x%5")
                                        .arg(QLatin1String(when)).arg(needed.width()).arg(needed.height())
                                        .arg(least.width()).arg(least.height())));
    }

    void checkControls(const char *when, const QList<QWidget *> &named = {})
    {
        QCoreApplication::processEvents();
        const QStringList found = ScreenFit::faults(window(), named);
        QVERIFY2(found.isEmpty(), qPrintable(QLatin1String(when) + QStringLiteral(": ") + found.join(QStringLiteral("; "))));
    }

    // At the size it has now and at its minimum.
    void checkBothSizes(const char *when, const std::function<QList<QWidget *>()> &named)
    {
        const QSize size = window()->size();
        checkInsideWorkArea(when);
        checkControls(when, named());
        window()->resize(window()->minimumSize());
        QTRY_COMPARE(window()->size(), window()->minimumSize());
        checkControls((QByteArray(when) + " at the minimum size").constData(), named());
        window()->resize(size);
        QTRY_COMPARE(window()->size(), size);
    }

    // Every dialog open now lies inside the work area, its controls whole.
    void checkDialogs(const char *when)
    {
        int seen = 0;
        // Probing a dialog runs the event loop, where closed ones are deleted.
        QList<QPointer<QWidget>> tops;
        for (QWidget *top : QApplication::topLevelWidgets())
            tops.append(top);
        for (const QPointer<QWidget> &top : std::as_const(tops)) {
            if (!top || !qobject_cast<QDialog *>(top.data()) || !top->isVisible())
                continue;
            ++seen;
            QVERIFY(QTest::qWaitForWindowExposed(top));
            const QRect frame = top->frameGeometry();
            QVERIFY2(workArea().contains(frame),
                     qPrintable(QStringLiteral("%1: dialog %2 at %3 outside the work area %4")
                                    .arg(QLatin1String(when), top->windowTitle(), ScreenFit::framed(frame),
                                         ScreenFit::framed(workArea()))));
            QCoreApplication::processEvents();
            const QStringList found = ScreenFit::faults(top);
            QVERIFY2(found.isEmpty(),
                     qPrintable(QLatin1String(when) + QStringLiteral(": ") + found.join(QStringLiteral("; "))));
        }
        QVERIFY2(seen > 0, when);
    }

private slots:
    void init()
    {
        saveConnection();
        m_factory.configure = [](FakeAdapter &fake) {
            fake.databases = {"postgres", "shop"};
            TableSchema table;
            table.name = QStringLiteral("orders_with_a_rather_long_name_for_a_table");
            table.columns = {ColumnSchema{QStringLiteral("id"), QStringLiteral("integer"), true, false, {}, {}},
                             ColumnSchema{QStringLiteral("note"), QStringLiteral("text"), false, true, {}, {}},
                             ColumnSchema{QStringLiteral("doc"), QStringLiteral("jsonb"), false, true, {}, {}}};
            TableSchema other = table;
            other.name = QStringLiteral("customers");
            fake.schema.databaseName = QStringLiteral("shop");
            fake.schema.tables = {table, other};
            fake.count = 250;
            for (int i = 1; i <= 101; ++i) // one more than a page: more rows follow
                fake.rows.append({QString::number(i), QStringLiteral("note %1").arg(i), QStringLiteral("{\"a\": 1}")});
            fake.fail(FakeAdapter::Op::updateRow,
                      DatabaseError::queryFailed(QStringLiteral("invalid input syntax for type integer: \"abc\" "
                                                                "while updating the row of orders whose id is 1")));
        };
        m_app = std::make_unique<TarnelApp>(m_secrets, m_factory.function());
        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QTRY_VERIFY(m_app->appState()->currentSchema());
    }

    void cleanup()
    {
        // Nothing asks on the way out.
        if (auto *data = browser())
            data->state()->discardEdits();
        m_app.reset();
    }

    // Opens inside the work area, and its minimum fits it.
    void opensInsideTheWorkArea()
    {
        checkInsideWorkArea("opened");
        QVERIFY(window()->width() >= window()->minimumWidth());
    }

    // A frame that appears only after the window was shown (a window manager
    // decorates the window once it has taken it in) is fitted in as well:
    // shown full screen, without a frame, and then given one.
    void fitsAFrameThatAppearsAfterShowing()
    {
        window()->hide();
        window()->showFullScreen();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QTRY_COMPARE(window()->frameGeometry(), window()->geometry());
        // Without a frame the whole work area is room for the minimum.
        QTRY_COMPARE(window()->minimumSize(), QSize(800, 600).boundedTo(workArea().size()));
        window()->showNormal();
        QTRY_VERIFY(window()->frameGeometry() != window()->geometry());
        // The minimum gives way to the frame, or the window manager would
        // hold the window at a size that pushes its frame off the screen.
        const auto fitsWithFrame = [this] {
            const QSize framedLeast = window()->minimumSize() + window()->frameGeometry().size() - window()->size();
            return workArea().contains(window()->frameGeometry()) && framedLeast.width() <= workArea().width()
                && framedLeast.height() <= workArea().height();
        };
        QTRY_VERIFY2(fitsWithFrame(),
                     qPrintable(QStringLiteral("frame %1, minimum %2x%3, work area %4")
                                    .arg(ScreenFit::framed(window()->frameGeometry()))
                                    .arg(window()->minimumWidth())
                                    .arg(window()->minimumHeight())
                                    .arg(ScreenFit::framed(workArea()))));
        checkInsideWorkArea("framed after showing");
    }

    // A maximised or full-screen window is the window manager's to size and
    // place: the fit to the work area leaves it alone, also while the
    // window manager has not given it its new size yet (it comes some time
    // after the state changes; the work area may change meanwhile, as a
    // panel hides). Back to normal, the window fits the work area again.
    void leavesMaximisedAndFullScreenAlone_data()
    {
        QTest::addColumn<Qt::WindowState>("state");
        QTest::newRow("normal") << Qt::WindowNoState;
        QTest::newRow("maximised") << Qt::WindowMaximized;
        QTest::newRow("full screen") << Qt::WindowFullScreen;
    }

    void leavesMaximisedAndFullScreenAlone()
    {
        QFETCH(Qt::WindowState, state);
        QScreen *screen = window()->screen();
        // The size it has when the state changes, larger than the screen.
        window()->resize(screen->geometry().size() * 2);
        window()->setWindowState(state);
        const auto stateNow = [this] { return window()->windowState() & ~Qt::WindowActive; };
        QCOMPARE(stateNow(), Qt::WindowStates(state));
        emit screen->availableGeometryChanged(screen->availableGeometry());
        QCOMPARE(stateNow(), Qt::WindowStates(state));
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        switch (state) {
        case Qt::WindowMaximized:
            QTRY_COMPARE(window()->frameGeometry(), workArea());
            break;
        case Qt::WindowFullScreen:
            QTRY_COMPARE(window()->geometry(), screen->geometry());
            break;
        default:
            break;
        }
        QTest::qWait(50); // a fit queued meanwhile
        QCOMPARE(stateNow(), Qt::WindowStates(state));
        if (state != Qt::WindowNoState)
            window()->showNormal();
        QTRY_VERIFY2(workArea().contains(window()->frameGeometry()),
                     qPrintable(QStringLiteral("frame %1, work area %2")
                                    .arg(ScreenFit::framed(window()->frameGeometry()), ScreenFit::framed(workArea()))));
        checkInsideWorkArea("back to normal");
    }

    // The table browser with everything open, at the opening size and at the
    // minimum: the window stays as large as it was and every control is
    // whole and answers a click; after a disconnect it is still that size.
    void tableBrowserWithEverythingOpen()
    {
        const QSize opened = window()->size();
        TableDataView *data = openBrowser();
        QVERIFY(data);

        // A pending edit whose save fails.
        QTableView *grid = data->grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
        QLineEdit *editor = nullptr;
        QTRY_VERIFY((editor = grid->viewport()->findChild<QLineEdit *>()));
        QTest::keyClicks(editor, QStringLiteral("abc"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(data->pendingEditsBar()->isVisible());
        QTest::mouseClick(data->pendingEditsBar()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(data->state()->saveEditError().has_value());
        // A row in the inspector.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
        QTRY_VERIFY(data->inspector()->isVisible());
        // The filter panel with sixteen filters.
        QTest::mouseClick(data->bottomBar()->filtersButton(), Qt::LeftButton);
        QVERIFY(data->filterPanel()->isVisible());
        const qsizetype before = data->filterPanel()->rows().size();
        for (int i = 0; i < 16; ++i)
            QTest::mouseClick(data->filterPanel()->addFilterButton(), Qt::LeftButton);
        QTRY_COMPARE(data->filterPanel()->rows().size(), before + 16);
        QCoreApplication::processEvents();
        QCOMPARE(window()->size(), opened);

        const auto named = [data] {
            TableBottomBar *bar = data->bottomBar();
            FilterPanelView *filters = data->filterPanel();
            PendingEditsBar *pending = data->pendingEditsBar();
            RowInspectorView *inspector = data->inspector();
            return QList<QWidget *>{static_cast<QWidget *>(data->inspectorButton()),     bar->addRowButton(),        bar->refreshButton(),
                                    bar->filtersButton(),        bar->pageSizeBox(),         bar->previousButton(),
                                    bar->pageLabel(),            bar->nextButton(),          filters->addFilterButton(),
                                    filters->savedFiltersButton(), filters->saveButton(),   filters->clearButton(),
                                    filters->applyButton(),      pending->discardButton(),   pending->saveButton(),
                                    inspector->revertButton(),   inspector->deleteButton(),  inspector->saveButton()};
        };
        checkBothSizes("table browser", named);

        // The last filter row comes into view by scrolling, whole.
        FilterRowView *last = data->filterPanel()->rows().constLast();
        data->filterPanel()->scrollToRow(last);
        QCoreApplication::processEvents();
        for (QWidget *control : last->findChildren<QWidget *>()) {
            if (!control->isVisibleTo(last) || !(qobject_cast<QAbstractButton *>(control) || qobject_cast<QComboBox *>(control)
                                                 || qobject_cast<QLineEdit *>(control)))
                continue;
            QRect rect(control->mapTo(window(), QPoint(0, 0)), control->size());
            QWidget *viewport = last->parentWidget()->parentWidget();
            const QRect shown(viewport->mapTo(window(), QPoint(0, 0)), viewport->size());
            QVERIFY2(shown.contains(rect), qPrintable(ScreenFit::framed(rect) + QStringLiteral(" in ") + ScreenFit::framed(shown)));
        }

        // Disconnected, the window keeps its size.
        data->state()->discardEdits();
        QTest::keyClick(window(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(!m_app->appState()->activeAdapter());
        QCoreApplication::processEvents();
        QCOMPARE(window()->size(), opened);
        checkInsideWorkArea("disconnected");
    }

    // Each detail mode fits the window at its minimum, and the sidebar keeps
    // its width from mode to mode.
    void everyModeFits_data()
    {
        QTest::addColumn<AppState::DetailMode>("mode");
        QTest::newRow("diagram") << AppState::DetailMode::diagram;
        QTest::newRow("table browser") << AppState::DetailMode::tableList;
        QTest::newRow("monitor") << AppState::DetailMode::performance;
    }

    void everyModeFits()
    {
        QFETCH(AppState::DetailMode, mode);
        AppState *state = m_app->appState();
        TableListView *detail = window()->contentView()->detailArea();
        const int sidebar = window()->contentView()->sidebar()->width();
        state->setDetailMode(mode);
        detail->rebuildNow();
        if (mode == AppState::DetailMode::tableList)
            QVERIFY(openBrowser());
        QTest::qWait(100); // whatever the mode loads first
        QCoreApplication::processEvents();
        checkBothSizes("mode", [] { return QList<QWidget *>(); });
        QCOMPARE(window()->contentView()->sidebar()->width(), sidebar);
    }

    // The sheets and questions fit the work area too, their buttons whole.
    void sheetsFit()
    {
        // A new connection.
        QTest::keyClick(window(), Qt::Key_N, Qt::ControlModifier);
        checkDialogs("new connection");
        window()->contentView()->sidebar()->connectionSheet()->reject();
        // A new row and a new table.
        TableDataView *data = openBrowser();
        QVERIFY(data);
        QTest::mouseClick(data->bottomBar()->addRowButton(), Qt::LeftButton);
        QTRY_VERIFY(data->addRowSheet());
        checkDialogs("add row");
        data->addRowSheet()->reject();
        QTRY_VERIFY(!data->addRowSheet());
        TableListView *detail = window()->contentView()->detailArea();
        QTest::mouseClick(detail->createButton(), Qt::LeftButton);
        QTRY_VERIFY(detail->createTableSheet());
        checkDialogs("create table");
        detail->createTableSheet()->reject();
        // The database picker over the window.
        m_app->appState()->setShowDatabasePicker(true);
        PickerOverlay *overlay = window()->contentView()->pickerOverlay();
        QVERIFY(overlay);
        QCoreApplication::processEvents();
        QStringList found;
        const auto pickerControls = overlay->picker()->findChildren<QWidget *>();
        for (QWidget *control : pickerControls) {
            if ((qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control))
                && control->isVisibleTo(window()) && !ScreenFit::scrolls(control, window())) {
                const QString why = ScreenFit::whyNotWhole(control, window());
                if (!why.isEmpty())
                    found.append(why);
            }
        }
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("picker: ") + found.join(QStringLiteral("; "))));
        m_app->appState()->setShowDatabasePicker(false);
    }

    void refusalsReadWhole_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("message");
        const QStringList messages = {
            QStringLiteral("invalid input syntax for type integer: \"abc\""),
            QStringLiteral("new row for relation \"orders_with_a_rather_long_name_for_a_table\" violates check "
                           "constraint \"orders_note_short\"\nDETAIL:  Failing row contains (1, a note that is far "
                           "too long for the check, {\"a\": 1})."),
            QStringLiteral("new row for relation \"orders_with_a_rather_long_name_for_a_table\" violates check "
                           "constraint \"orders_with_a_rather_long_name_for_a_table_note_must_be_short_check\"")};
        const QStringList names = {QStringLiteral("syntax"), QStringLiteral("check"), QStringLiteral("long name")};
        for (const char *place : {"pending edits", "inspector", "load error", "add row", "create table"}) {
            for (qsizetype i = 0; i < messages.size(); ++i)
                QTest::addRow("%s, %s", place, qPrintable(names.at(i))) << QString::fromLatin1(place) << messages.at(i);
        }
    }

    // Why the server refused a change or a load reads whole in the window
    // as large as the screen allows, with the inspector open: the pending
    // edits bar grows with the message, and a word longer than the line
    // (a constraint's name) breaks instead of being cut.
    void refusalsReadWhole()
    {
        QFETCH(QString, place);
        QFETCH(QString, message);
        fillWorkArea();
        TableDataView *data = openBrowser();
        QVERIFY(data);
        auto fake = std::dynamic_pointer_cast<FakeAdapter>(m_app->appState()->activeAdapter());
        QVERIFY(fake);
        const DatabaseError refusal = DatabaseError::queryFailed(message);
        QTableView *grid = data->grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
        QTRY_VERIFY(data->inspector()->isVisible());

        QLabel *label = nullptr;
        QPointer<QDialog> sheet;
        if (place == QLatin1String("pending edits")) {
            fake->fail(FakeAdapter::Op::updateRow, refusal);
            data->state()->commitEdit(0, 1, QStringLiteral("abc"), data->state()->rowData()[0][1]);
            QTRY_VERIFY(data->pendingEditsBar()->isVisible());
            QTest::mouseClick(data->pendingEditsBar()->saveButton(), Qt::LeftButton);
            QTRY_VERIFY(data->state()->saveEditError().has_value());
            label = data->pendingEditsBar()->errorLabel();
        } else if (place == QLatin1String("inspector")) {
            fake->fail(FakeAdapter::Op::updateRow, refusal);
            QLineEdit *note = data->inspector()->fields().value(1) ? data->inspector()->fields().value(1)->lineEdit() : nullptr;
            QVERIFY(note);
            QTest::keyClicks(note, QStringLiteral("abc"));
            QTest::mouseClick(data->inspector()->saveButton(), Qt::LeftButton);
            QTRY_VERIFY(data->inspector()->saveError().has_value());
            label = data->inspector()->errorLabel();
        } else if (place == QLatin1String("load error")) {
            fake->fail(FakeAdapter::Op::fetchRows, refusal);
            QTest::mouseClick(data->bottomBar()->refreshButton(), Qt::LeftButton);
            QTRY_VERIFY(data->state()->loadError().has_value());
            label = data->errorLabel();
        } else if (place == QLatin1String("add row")) {
            fake->fail(FakeAdapter::Op::insertRow, refusal);
            QTest::mouseClick(data->bottomBar()->addRowButton(), Qt::LeftButton);
            QTRY_VERIFY(data->addRowSheet() && data->addRowSheet()->isVisible());
            sheet = data->addRowSheet();
            QTest::mouseClick(data->addRowSheet()->insertButton(), Qt::LeftButton);
            QTRY_VERIFY(data->addRowSheet()->saveError().has_value());
            label = data->addRowSheet()->errorLabel();
        } else {
            fake->fail(FakeAdapter::Op::createTable, refusal);
            TableListView *detail = window()->contentView()->detailArea();
            QTest::mouseClick(detail->createButton(), Qt::LeftButton);
            QTRY_VERIFY(detail->createTableSheet() && detail->createTableSheet()->isVisible());
            auto *create = qobject_cast<CreateTableSheet *>(detail->createTableSheet());
            QVERIFY(create);
            sheet = create;
            QTest::keyClicks(create->findChild<QLineEdit *>(), QStringLiteral("gifts"));
            QTest::mouseClick(create->createButton(), Qt::LeftButton);
            QTRY_VERIFY(!create->errorLabel()->isHidden());
            label = create->errorLabel();
        }
        QVERIFY(label->text().contains(message));
        QTRY_VERIFY2(ScreenFit::whyNotReadWhole(label).isEmpty(), qPrintable(ScreenFit::whyNotReadWhole(label)));
        if (place == QLatin1String("pending edits")) {
            // The bar keeps its usual height for the row of controls.
            QVERIFY(data->pendingEditsBar()->height() >= qRound(LayoutMetrics::barHeight) + label->height());
            QVERIFY(data->pendingEditsBar()->saveButton()->isVisible());
        }
        if (sheet)
            sheet->reject();
    }

    void filterRowShowsOperatorAndValue_data()
    {
        QTest::addColumn<bool>("inspector");
        QTest::newRow("inspector closed") << false;
        QTest::newRow("inspector open") << true;
    }

    // In the window as large as the screen allows, a filter's operator and
    // value show whole: where the row cannot hold them on one line, the
    // value goes to a second one. The column's name may be cut short, with
    // the whole name in its tooltip.
    void filterRowShowsOperatorAndValue()
    {
        QFETCH(bool, inspector);
        fillWorkArea();
        TableDataView *data = openBrowser();
        QVERIFY(data);
        if (inspector) {
            QTableView *grid = data->grid();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
            QTRY_VERIFY(data->inspector()->isVisible());
        }
        if (!data->filterPanel()->isVisible())
            QTest::mouseClick(data->bottomBar()->filtersButton(), Qt::LeftButton);
        QTRY_VERIFY(data->filterPanel()->isVisible());
        const qsizetype before = data->filterPanel()->rows().size();
        QTest::mouseClick(data->filterPanel()->addFilterButton(), Qt::LeftButton);
        QTRY_COMPARE(data->filterPanel()->rows().size(), before + 1);
        FilterRowView *row = data->filterPanel()->rows().constLast();
        QComboBox *op = row->operatorBox();
        for (const QString &choice : {QStringLiteral("not contains"), QStringLiteral("contains")}) {
            op->setCurrentIndex(op->findText(choice));
            emit op->activated(op->currentIndex());
            QTest::keyClicks(row->valueField(), QStringLiteral("Gift wrap"));
            QCoreApplication::processEvents();
            QTRY_VERIFY2(ScreenFit::textAreaWidth(op) >= op->fontMetrics().horizontalAdvance(choice),
                         qPrintable(QStringLiteral("\"%1\" in %2 px").arg(choice).arg(ScreenFit::textAreaWidth(op))));
            QLineEdit *value = row->valueField();
            QTRY_VERIFY2(ScreenFit::textAreaWidth(value) >= value->fontMetrics().horizontalAdvance(QStringLiteral("Gift wrap")),
                         qPrintable(QStringLiteral("value in %1 px").arg(ScreenFit::textAreaWidth(value))));
            row->valueField()->clear();
        }
        // The row's controls lie across the panel's rows, side by side or
        // on two lines (the rows scroll up and down, never sideways).
        data->filterPanel()->scrollToRow(row);
        QWidget *viewport = row->parentWidget()->parentWidget();
        for (QWidget *control : {static_cast<QWidget *>(row->columnBox()), static_cast<QWidget *>(op),
                                 static_cast<QWidget *>(row->valueField()), static_cast<QWidget *>(row->removeButton())}) {
            const auto across = [control, viewport] {
                const int left = control->mapTo(viewport, QPoint(0, 0)).x();
                return left >= 0 && left + control->width() <= viewport->width();
            };
            QTRY_VERIFY2(across(), qPrintable(QStringLiteral("%1 at %2, %3 px wide, in %4 px")
                                                  .arg(QString::fromLatin1(control->metaObject()->className()))
                                                  .arg(control->mapTo(viewport, QPoint(0, 0)).x())
                                                  .arg(control->width()).arg(viewport->width())));
        }
        QComboBox *column = row->columnBox();
        if (ScreenFit::textAreaWidth(column) < column->fontMetrics().horizontalAdvance(column->currentText()))
            QCOMPARE(column->toolTip(), column->currentText());
    }

private:
    // The window as large as the work area lets it be, its frame included.
    void fillWorkArea()
    {
        const QSize frame = window()->frameGeometry().size() - window()->size();
        window()->move(workArea().topLeft());
        window()->resize(workArea().size() - frame);
        QTRY_COMPARE(window()->size(), workArea().size() - frame);
    }

    TableDataView *openBrowser()
    {
        AppState *state = m_app->appState();
        state->setDetailMode(AppState::DetailMode::tableList);
        TableListView *detail = window()->contentView()->detailArea();
        detail->rebuildNow();
        if (!QTest::qWaitFor([detail] { return detail->dataView() != nullptr; }, 10000))
            return nullptr;
        auto *data = qobject_cast<TableDataView *>(detail->dataView());
        if (!data || !QTest::qWaitFor([data] { return !data->state()->isLoading(); }, 10000))
            return nullptr;
        return data;
    }

    TableDataView *browser() const
    {
        if (!m_app)
            return nullptr;
        return qobject_cast<TableDataView *>(window()->contentView()->detailArea()->dataView());
    }
};

int main(int argc, char **argv)
{
    // Taken out of the arguments before Qt Test reads them.
    QList<char *> arguments;
    QByteArray screen = "1024x768@1";
    for (int i = 0; i < argc; ++i) {
        if (QByteArray(argv[i]) == "-screen" && i + 1 < argc)
            screen = argv[++i];
        else
            arguments.append(argv[i]);
    }
    const QList<QByteArray> parts = screen.split('@');
    const QList<QByteArray> size = parts.first().split('x');
    if (parts.size() != 2 || size.size() != 2)
        qFatal("-screen WIDTHxHEIGHT@SCALE");
    ScreenFit::describeScreen(size.at(0).toInt(), size.at(1).toInt(), parts.at(1).toInt());
    int count = int(arguments.size());
    QApplication app(count, arguments.data());
    TestScreenFit test;
    return QTest::qExec(&test, count, arguments.data());
}

#include "tst_screenfit.moc"
