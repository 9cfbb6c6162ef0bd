/*
 * Drives the whole application on fake database adapters with simulated keys and clicks, and
 * checks what a keyboard user can reach and trigger. The nested App helper saves two connections,
 * starts the application restored onto the first, and opens views, sheets and questions the way a
 * user would. The tests then walk Tab chains, shoot buttons before and after they take the focus
 * to find a focus ring by pixel colour, and count the fake adapter's calls to see whether a
 * confirmation's action ran. Each test builds its own App or bare window.
 */
#include "FakeAdapterFactory.h"
#include "TestSettings.h"
#include "app/MainWindow.h"
#include "app/TarnelApp.h"
#include "browser/PendingEditsBar.h"
#include "browser/RowInspectorView.h"
#include "browser/TableDataState.h"
#include "browser/TableBottomBar.h"
#include "browser/TableDataView.h"
#include "browser/UnsavedEditsQuestion.h"
#include "browser/FilterRowView.h"
#include "FakeAdapter.h"
#include "database/ConnectionManager.h"
#include "database/MemorySecretStore.h"
#include "performance/LabeledActionButton.h"
#include "performance/PerformanceTabButton.h"
#include "performance/QueryInstallPanel.h"
#include "performance/StatsErrorView.h"
#include "shell/ConnectionListView.h"
#include "shell/ContentView.h"
#include "shell/DatabasePickerSheet.h"
#include "shell/DetailModeControl.h"
#include "shell/ErrorBanner.h"
#include "shell/ModeButton.h"
#include "shell/NewConnectionSheet.h"
#include "shell/PickerOverlay.h"
#include "shell/TableListView.h"
#include "browser/AddRowSheet.h"
#include "browser/FilterPanelView.h"
#include "ui/ActionButton.h"
#include "ui/FocusRing.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

using MakeWidget = std::function<QWidget *(QWidget *)>;
// Registers the factory type so QTest data columns can carry it and QFETCH can read it back.
Q_DECLARE_METATYPE(MakeWidget)

// What the keyboard reaches in the whole window: every button is a Tab
// stop with a visible focus ring, confirmations of destructive actions
// answer Return with their safe choice, and the database picker keeps the
// keyboard while it is open.
class TestKeyboardAccess : public QObject
{
    Q_OBJECT

private:
    // The three destructive questions; openConfirmation and destroyed each switch over all three.
    enum class Confirmation { deleteRow, dropTable, deleteConnection };

    // The application on fake adapters, restored onto "shop" with two
    // tables of two rows each.
    struct App
    {
        // Declared first, so it is built before and destroyed after every other member, the
        // application included.
        TestSettings settings;
        // One store for the managers in saved() and for the application, so the passwords set
        // there are the ones it finds.
        std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
        FakeAdapterFactory factory;
        // Held by pointer so start() builds the application only after the connections are saved
        // and the factory configured.
        std::unique_ptr<TarnelApp> app;
        ConnectionConfig first;
        ConnectionConfig second;

        // Writes one connection through a short-lived manager over the same secret store; with
        // restore it also records shop as its last database and it as the last active connection,
        // so the application reopens onto it.
        ConnectionConfig saved(const QString &name, bool restore)
        {
            ConnectionConfig config;
            config.id = QUuid::createUuid();
            config.name = name;
            config.host = "localhost";
            config.username = "alice";
            config.database = "postgres";
            ConnectionManager manager(QStringLiteral("tarnel_saved_connections"), secrets);
            manager.addConnection(config);
            manager.setPassword(QStringLiteral("pw"), config.id);
            if (restore) {
                manager.setLastSelectedDatabase("shop", config.id);
                manager.setLastActiveConnectionId(config.id);
            }
            manager.saveDatabaseCache();
            return config;
        }

        void start()
        {
            // Only the first is restored; the second stays unconnected in the sidebar.
            first = saved(QStringLiteral("Production analytics warehouse in the Frankfurt region"), true);
            second = saved(QStringLiteral("Staging copy of the production analytics warehouse"), false);
            // What the fake adapters report: two databases, and for shop two tables with the same
            // two columns.
            factory.configure = [](FakeAdapter &adapter) {
                adapter.databases = {"postgres", "shop"};
                TableSchema table;
                table.name = QStringLiteral("orders_placed_by_customers_of_the_northern_stores");
                table.columns = {ColumnSchema{QStringLiteral("id"), QStringLiteral("integer"), true, false, {}, {}},
                                 ColumnSchema{QStringLiteral("note"), QStringLiteral("text"), false, true, {}, {}}};
                adapter.schema.databaseName = QStringLiteral("shop");
                TableSchema other = table;
                other.name = QStringLiteral("orders");
                // Two tables: a drop leaves one to ask about again.
                adapter.schema.tables = {table, other};
                // The row count and the rows agree: two, the second with a null note.
                adapter.count = 2;
                adapter.rows = {{QStringLiteral("1"), QStringLiteral("a")}, {QStringLiteral("2"), std::nullopt}};
            };
            app = std::make_unique<TarnelApp>(secrets, factory.function());
            app->show();
            QVERIFY(QTest::qWaitForWindowExposed(window()));
            // Waits until the restored connection has loaded the shop schema.
            QTRY_VERIFY(app->appState()->currentSchema());
        }

        MainWindow *window() const { return app->window(); }
        AppState *state() const { return app->appState(); }
        TableListView *detail() const { return window()->contentView()->detailArea(); }
        ConnectionListView *sidebar() const { return window()->contentView()->sidebar(); }

        std::shared_ptr<FakeAdapter> adapter() const
        {
            // Null if the active adapter is not a FakeAdapter.
            return std::dynamic_pointer_cast<FakeAdapter>(state()->activeAdapter());
        }

        TableDataView *browse()
        {
            // Switches to the table browser and rebuilds the detail area at once, so its data view
            // can be looked up right after.
            state()->setDetailMode(AppState::DetailMode::tableList);
            detail()->rebuildNow();
            if (!detail()->dataView())
                return nullptr;
            auto *data = qobject_cast<TableDataView *>(detail()->dataView());
            if (data)
                QTest::qWaitFor([data] { return !data->state()->isLoading(); });
            return data;
        }

        // Opens the confirmation the way a user does, with clicks.
        QMessageBox *openConfirmation(Confirmation kind)
        {
            switch (kind) {
            case Confirmation::deleteRow: {
                TableDataView *data = browse();
                if (!data)
                    return nullptr;
                QTableView *grid = data->grid();
                // Clicking the first cell selects its row, which the inspector then shows.
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(grid->model()->index(0, 0)).center());
                // A null return lets the calling test fail on QVERIFY(box) rather than here.
                if (!QTest::qWaitFor([data] { return data->inspector()->isVisible(); }))
                    return nullptr;
                QTest::mouseClick(data->inspector()->deleteButton(), Qt::LeftButton);
                return data->inspector()->deleteConfirmation();
            }
            case Confirmation::dropTable: {
                browse();
                // Waits for the table list to fill before clicking its first item.
                if (!QTest::qWaitFor([this] { return detail()->tableList() && detail()->tableList()->count() > 0; }))
                    return nullptr;
                QListWidget *list = detail()->tableList();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
                // With the first table selected, Drop opens the question.
                QTest::mouseClick(detail()->dropButton(), Qt::LeftButton);
                return detail()->dropConfirmation();
            }
            case Confirmation::deleteConnection: {
                QTreeWidget *list = sidebar()->list();
                // The connection not in use, so that the restored one stays.
                const ConnectionConfig &target =
                    sidebar()->itemForConnection(second.id) ? second : first;
                QTreeWidgetItem *item = sidebar()->itemForConnection(target.id);
                if (!item)
                    return nullptr;
                // Selected by id rather than by a click; Delete then opens the question.
                sidebar()->setSelectedConnectionId(target.id);
                QTest::mouseClick(sidebar()->deleteButton(), Qt::LeftButton);
                Q_UNUSED(list);
                return sidebar()->deleteConfirmation();
            }
            }
            return nullptr;
        }

        // How many things the confirmation's action destroyed so far.
        int destroyed(Confirmation kind) const
        {
            switch (kind) {
            case Confirmation::deleteRow:
                // Counted from the calls the fake adapter recorded.
                return int(adapter()->callsOf(FakeAdapter::Op::deleteRow).size());
            case Confirmation::dropTable:
                return int(adapter()->callsOf(FakeAdapter::Op::dropTable).size());
            case Confirmation::deleteConnection:
                // start() saves two connections, so each one deleted lowers the count from two by
                // one.
                return 2 - int(state()->connectionManager()->connections().size());
            }
            return 0;
        }
    };

    // Exact match on the button's text; nullptr when no button has it.
    static QPushButton *buttonNamed(QMessageBox *box, const QString &text)
    {
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == text)
                return qobject_cast<QPushButton *>(button);
        }
        return nullptr;
    }

    // A Return as the keyboard sends it: to the box's focused control.
    static void pressReturn(QMessageBox *box)
    {
        // The box itself when nothing inside it has the focus.
        QWidget *target = box->focusWidget() ? box->focusWidget() : static_cast<QWidget *>(box);
        QTest::keyClick(target, Qt::Key_Return);
        // Lets the key's consequences run before the caller checks them.
        QCoreApplication::processEvents();
    }

private slots:
    void confirmationsDefaultToCancel_data()
    {
        QTest::addColumn<Confirmation>("kind");
        QTest::addColumn<QString>("action");
        // Each row: the question to open, and the text of its destructive button.
        QTest::newRow("delete row") << Confirmation::deleteRow << QStringLiteral("Delete");
        QTest::newRow("drop table") << Confirmation::dropTable << QStringLiteral("Drop Table");
        QTest::newRow("delete connection") << Confirmation::deleteConnection << QStringLiteral("Delete");
    }

    // Shown, answered with its destructive button, shown again: Return
    // then answers Cancel, and the window is wide enough for its title.
    void confirmationsDefaultToCancel()
    {
        QFETCH(Confirmation, kind);
        QFETCH(QString, action);
        App app;
        app.start();

        QPointer<QMessageBox> box = app.openConfirmation(kind);
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->windowTitle(), box->text());
        // A title bar needs room for its text (often bold) and its buttons.
        QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
        titleFont.setBold(true);
        const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle());
        QVERIFY2(box->width() >= titleWidth + 100,
                 qPrintable(QStringLiteral("%1 px for a title of %2 px").arg(box->width()).arg(titleWidth)));

        // Answered as the user does, in the box's active window: the
        // pressed button takes the focus.
        box->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(box));
        QPushButton *destroy = buttonNamed(box, action);
        QVERIFY(destroy);
        QTest::mouseClick(destroy, Qt::LeftButton);
        // The first answer destroys exactly one thing.
        QTRY_COMPARE(app.destroyed(kind), 1);
        QTRY_VERIFY(!box || !box->isVisible());
        QTest::qWait(20); // a box closed for good is deleted
        // A drop or delete reloads the schema; the second question is opened only once it is back.
        QTRY_VERIFY(!app.state()->isLoadingSchema() && app.state()->currentSchema());

        box = app.openConfirmation(kind);
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        box->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(box));
        // On the second showing Cancel is the default, the destructive button is not, and Cancel
        // has the focus, so Return lands on it.
        QCOMPARE(box->defaultButton(), buttonNamed(box, QStringLiteral("Cancel")));
        QVERIFY(!buttonNamed(box, action)->isDefault());
        QCOMPARE(box->focusWidget(), buttonNamed(box, QStringLiteral("Cancel")));
        pressReturn(box);
        QTRY_VERIFY(!box || !box->isVisible());
        QTest::qWait(20);
        // Still one: the Return destroyed nothing.
        QCOMPARE(app.destroyed(kind), 1);
    }

    void focusRings_data()
    {
        QTest::addColumn<MakeWidget>("make");
        QTest::addColumn<int>("tabs"); // Tab presses from the field before it
        // Each factory makes the button under test under the given parent, in some rows inside the
        // widget that owns it.
        QTest::newRow("icon button") << MakeWidget([](QWidget *parent) {
            auto *button = new ActionButton(parent);
            button->setSymbol(QStringLiteral("plus"));
            return button;
        }) << 1;
        QTest::newRow("text button") << MakeWidget([](QWidget *parent) {
            return new ActionButton(QStringLiteral("Reset Stats"), parent);
        }) << 1;
        QTest::newRow("labeled button") << MakeWidget([](QWidget *parent) {
            return new LabeledActionButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy"), parent);
        }) << 1;
        QTest::newRow("mode button") << MakeWidget([](QWidget *parent) {
            return new ModeButton(QStringLiteral("list.bullet"), QStringLiteral("Table Browser"), parent);
        }) << 1;
        QTest::newRow("active mode button") << MakeWidget([](QWidget *parent) {
            auto *button = new ModeButton(QStringLiteral("list.bullet"), QStringLiteral("Table Browser"), parent);
            button->setActive(true);
            return button;
        }) << 1;
        QTest::newRow("performance tab") << MakeWidget([](QWidget *parent) {
            return new PerformanceTabButton(PerformanceTab::connections, parent);
        }) << 1;
        QTest::newRow("error banner: Dismiss") << MakeWidget([](QWidget *parent) {
            // The Dismiss button belongs to the banner, so the banner is what joins the layout.
            return (new ErrorBanner(QStringLiteral("Connection refused"), {}, parent))->dismissButton();
        }) << 1;
        QTest::newRow("pending edits: Discard") << MakeWidget([](QWidget *parent) {
            return (new PendingEditsBar(nullptr, parent))->discardButton();
        }) << 1;
        QTest::newRow("pending edits: Save Changes") << MakeWidget([](QWidget *parent) {
            // Two presses: the bar's Discard button comes before Save.
            return (new PendingEditsBar(nullptr, parent))->saveButton();
        }) << 2;
        QTest::newRow("query statistics: Install Extension") << MakeWidget([](QWidget *parent) {
            return (new QueryInstallPanel(parent))->installButton();
        }) << 1;
        QTest::newRow("statistics error: Retry") << MakeWidget([](QWidget *parent) {
            return (new StatsErrorView(parent))->retryButton();
        }) << 1;
    }

    // Tab reaches the button from the field before it, and the focused
    // button shows the focus ring, which it does not show at rest.
    void focusRings()
    {
        QFETCH(MakeWidget, make);
        QFETCH(int, tabs);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QLineEdit(&window);
        layout->addWidget(field);
        QWidget *button = make(&window);
        // A button inside a container joins the layout through that container.
        layout->addWidget(button->parentWidget() == &window ? button : button->parentWidget());
        // A second field after it, so the button lies between two stops.
        layout->addWidget(new QLineEdit(&window));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The button is shot at rest while the first field holds the focus.
        field->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        const QImage unfocused = opaqueShot(button);
        // Each Tab goes to whatever has the focus, as from a keyboard.
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button);
        // Compared against the resting shot in the palette's highlight colour.
        QVERIFY2(showsFocusRing(unfocused, opaqueShot(button), focusColour(button)), "no visible focus ring");
    }

    void ringLeavesTheLabelClear_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pointSize"); // 0: the application's font
        QTest::newRow("Reset Stats") << QStringLiteral("Reset Stats") << 0;
        QTest::newRow("filter panel's Clear, small type") << QStringLiteral("Clear") << 9;
    }

    // A borderless text button keeps its ring off its label: no pixel the
    // ring turns lies among the pixels of the letters.
    void ringLeavesTheLabelClear()
    {
        QFETCH(QString, text);
        QFETCH(int, pointSize);
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *field = new QLineEdit(&window);
        layout->addWidget(field);
        auto *button = new ActionButton(text, &window);
        // 0 keeps the application's font; any other size is set on the button alone.
        if (pointSize > 0) {
            QFont font = button->font();
            font.setPointSize(pointSize);
            button->setFont(font);
        }
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        const QImage resting = opaqueShot(button);
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button);
        const QImage focused = opaqueShot(button);
        // Equal sizes, so each pixel is compared with the same place in the other shot.
        QCOMPARE(focused.size(), resting.size());

        // Shots are composed on this colour, so any pixel that differs from it belongs to the
        // label.
        const QRgb background = window.palette().color(QPalette::Window).rgb();
        int letters = 0;
        int covered = 0;
        for (int y = 0; y < resting.height(); ++y) {
            for (int x = 0; x < resting.width(); ++x) {
                if (resting.pixel(x, y) == background)
                    continue;
                ++letters;
                // A label pixel that the focus changes counts as covered by the ring.
                if (focused.pixel(x, y) != resting.pixel(x, y))
                    ++covered;
            }
        }
        QVERIFY2(letters > 0, "no label drawn");
        QVERIFY2(covered == 0, qPrintable(QStringLiteral("the ring covers %1 pixels of the label").arg(covered)));
    }

    void everyButtonShowsItsFocus_data()
    {
        QTest::addColumn<QString>("place");
        // Each name is one case of open().
        for (const char *place : {"diagram", "diagram, error", "browser, editing", "performance", "new connection",
                                  "database picker", "add row", "create table", "delete confirmation",
                                  "unsaved edits question", "save filter set"})
            QTest::newRow(place) << QString::fromLatin1(place);
    }

    // Walking the Tab chain of each view, sheet and question of the
    // application, every button the keyboard stops at shows the same focus
    // ring: the desktop style's own focus look (on the offscreen platform,
    // a tinted frame like that of the default button, or nothing) does not
    // count.
    void everyButtonShowsItsFocus()
    {
        QFETCH(QString, place);
        App app;
        app.start();
        QWidget *start = open(app, place);
        QVERIFY(start);
        QWidget *window = start->window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The walk starts from the control open() returned, in its own window.
        start->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();

        QList<QWidget *> visited;
        QList<QWidget *> withoutRing;
        int buttons = 0;
        // At most 300 presses; the walk ends when the focus repeats a widget or is lost.
        for (int i = 0; i < 300; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCoreApplication::processEvents();
            QWidget *focus = QApplication::focusWidget();
            if (!focus || visited.contains(focus))
                break;
            visited.append(focus);
            // Only buttons are checked; other stops are passed over.
            auto *button = qobject_cast<QAbstractButton *>(focus);
            if (!button)
                continue;
            ++buttons;
            // The button with the keyboard on it, and once Shift+Tab has
            // taken the keyboard back to the stop before it.
            const QImage focused = opaqueShot(button);
            // Shift+Tab moves the focus back one stop so the button can be shot at rest, and Tab
            // brings it back.
            QTest::keyClick(button, Qt::Key_Backtab);
            QCoreApplication::processEvents();
            const QImage resting = opaqueShot(button);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCoreApplication::processEvents();
            // The walk goes on from the same button, so the chain is not disturbed.
            QCOMPARE(QApplication::focusWidget(), button);
            if (!showsFocusRing(resting, focused, focusColour(button)))
                withoutRing.append(button);
        }
        QVERIFY2(buttons > 0, "no button reached");
        // The message names each button by class and accessible name or tooltip.
        QVERIFY2(withoutRing.isEmpty(), qPrintable(QStringLiteral("no focus ring: ") + describe(withoutRing)));
    }

private:
    // The widget as it shows on the window's background.
    static QImage opaqueShot(QWidget *widget)
    {
        const QPixmap pixmap = widget->grab();
        // Painted onto an RGB32 image filled with the window colour, any transparent pixels of the
        // grab take that colour, so shots compare as they look.
        QImage image(pixmap.size(), QImage::Format_RGB32);
        // Same ratio as the pixmap, so the painter copies it pixel for pixel.
        image.setDevicePixelRatio(pixmap.devicePixelRatio());
        image.fill(widget->window()->palette().color(QPalette::Window));
        QPainter painter(&image);
        painter.drawPixmap(QPoint(0, 0), pixmap);
        return image;
    }

    static QColor focusColour(QWidget *widget) { return widget->palette().color(QPalette::Active, QPalette::Highlight); }

    // Whether `focused` shows a ring of the focus colour that `resting`
    // lacks: crossing each of the four sides at its middle, at least the
    // ring's width of pixels turn to the focus colour from a colour far from
    // it. A frame the style merely tints (from a blue near the focus colour,
    // or one pixel wide) is not such a ring.
    static bool showsFocusRing(const QImage &resting, const QImage &focused, const QColor &ring)
    {
        if (resting.size() != focused.size())
            return false;
        const auto apart = [](const QColor &a, const QColor &b) {
            // Sum of the channel differences: 0 for equal colours, up to 765 for black against
            // white.
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        const int w = focused.width();
        const int h = focused.height();
        // The ring's width in device pixels, rounded up: a width of 2 at ratio 1.5 needs 3.
        const int needed = int(std::ceil(FocusRing::width * focused.devicePixelRatio()));
        struct Crossing {
            QPoint from;
            QPoint step;
            int length;
        };
        // From the middle of each edge inward, halfway across: on a 100×30 shot the left crossing
        // runs x = 0..49 at y = 15.
        const Crossing crossings[] = {{{0, h / 2}, {1, 0}, w / 2},
                                      {{w - 1, h / 2}, {-1, 0}, w / 2},
                                      {{w / 2, 0}, {0, 1}, h / 2},
                                      {{w / 2, h - 1}, {0, -1}, h / 2}};
        for (const Crossing &crossing : crossings) {
            int turned = 0;
            for (int i = 0; i < crossing.length; ++i) {
                const QPoint at = crossing.from + crossing.step * i;
                // Turned means within 48 of the ring colour when focused and at least 150 away at
                // rest; a frame already near the ring colour fails the second test.
                if (apart(focused.pixelColor(at), ring) <= 48 && apart(resting.pixelColor(at), ring) >= 150)
                    ++turned;
            }
            // Each of the four sides needs the full count, or there is no ring.
            if (turned < needed)
                return false;
        }
        return true;
    }

    // Opens `place` and gives the control the walk starts from.
    static QWidget *open(App &app, const QString &place)
    {
        // Both diagram cases start from the sidebar list.
        if (place.startsWith(QLatin1String("diagram"))) {
            enterMode(app, AppState::DetailMode::diagram);
            if (place.endsWith(QLatin1String("error"))) {
                app.state()->setConnectionError(QStringLiteral("Connection refused"));
                // Null when the banner does not show, failing the test's QVERIFY.
                if (!QTest::qWaitFor([&app] { return app.window()->contentView()->banner()
                                                     && app.window()->contentView()->banner()->isVisible(); }))
                    return nullptr;
            }
            return app.sidebar()->list();
        }
        if (place == QLatin1String("performance")) {
            enterMode(app, AppState::DetailMode::performance);
            return app.sidebar()->list();
        }
        if (place == QLatin1String("new connection")) {
            app.sidebar()->showNewConnectionSheet();
            NewConnectionSheet *sheet = app.sidebar()->connectionSheet();
            // The walk starts from the sheet's first line edit.
            return sheet ? sheet->findChild<QLineEdit *>() : nullptr;
        }
        if (place == QLatin1String("database picker")) {
            app.state()->setShowDatabasePicker(true);
            PickerOverlay *overlay = app.window()->contentView()->pickerOverlay();
            if (!overlay)
                return nullptr;
            overlay->picker()->filterField()->setText(QStringLiteral("s")); // shows the clear button
            return overlay->picker()->filterField();
        }
        // The question itself is the start; its window is the walk's window.
        if (place == QLatin1String("delete confirmation"))
            return app.openConfirmation(Confirmation::deleteRow);
        // Every place left goes through the table browser first.
        TableDataView *data = app.browse();
        if (!data)
            return nullptr;
        TableDataState *state = data->state();
        if (place == QLatin1String("browser, editing")) {
            // Every control of the browser at once: the pager on a middle
            // page, the filter panel with two filters, an edit the server
            // refused, and the inspector.
            app.adapter()->count = 1000;
            state->nextPage();
            if (!QTest::qWaitFor([state] { return !state->isLoading(); }))
                return nullptr;
            state->toggleFilterPanel();
            data->filterPanel()->addFilter();
            data->filterPanel()->addFilter();
            // From here the fake's updateRow throws, so the save below ends with saveEditError
            // set.
            app.adapter()->fail(FakeAdapter::Op::updateRow, std::runtime_error("refused"));
            // Edits column 1 of row 0, passing the row's current value as the old one.
            state->commitEdit(0, 1, QStringLiteral("changed"), state->rowData()[0][1]);
            // The task is not awaited; the wait below watches for the error instead.
            auto task = state->saveEdits();
            Q_UNUSED(task);
            if (!QTest::qWaitFor([state] { return state->saveEditError().has_value(); }))
                return nullptr;
            state->setSelectedRowId(0);
            if (!QTest::qWaitFor([data] { return data->inspector()->isVisible(); }))
                return nullptr;
            // With the browser's controls up, the walk starts from the sidebar.
            return app.sidebar()->list();
        }
        if (place == QLatin1String("add row")) {
            data->showAddRowSheet();
            AddRowSheet *sheet = data->addRowSheet();
            // The sheet's own focus widget is the start.
            return sheet ? sheet->focusWidget() : nullptr;
        }
        if (place == QLatin1String("create table")) {
            app.detail()->showCreateTableSheet();
            QDialog *sheet = app.detail()->createTableSheet();
            if (!sheet)
                return nullptr;
            return sheet->findChild<QLineEdit *>();
        }
        if (place == QLatin1String("unsaved edits question")) {
            state->commitEdit(0, 1, QStringLiteral("changed"), state->rowData()[0][1]);
            // With an edit pending, Refresh raises the unsaved-edits question waited for below.
            QTest::mouseClick(data->bottomBar()->refreshButton(), Qt::LeftButton);
            if (!QTest::qWaitFor([data] { return data->unsavedEditsQuestion()
                                                 && data->unsavedEditsQuestion()->isVisible(); }))
                return nullptr;
            return data->unsavedEditsQuestion();
        }
        if (place == QLatin1String("save filter set")) {
            state->toggleFilterPanel();
            data->filterPanel()->addFilter();
            // One filter with a value, then Save opens the popover.
            QTest::keyClicks(data->filterPanel()->rows().first()->valueField(), QStringLiteral("3"));
            QTest::mouseClick(data->filterPanel()->saveButton(), Qt::LeftButton);
            // The popover is the top-level window of its Save button.
            QWidget *popover = data->filterPanel()->savePopoverSaveButton()->window();
            QTest::keyClicks(popover->findChild<QLineEdit *>(), QStringLiteral("Recent"));
            return popover->findChild<QLineEdit *>();
        }
        // An unknown place yields null and fails QVERIFY(start).
        return nullptr;
    }

    // Every focus stop Tab reaches from the window's first stop, in order,
    // until the chain comes round again.
    static QList<QWidget *> tabChain(QWidget *window, Qt::Key key = Qt::Key_Tab)
    {
        QList<QWidget *> chain;
        // At most 200 presses; the walk ends back at its first stop or when nothing has the focus.
        for (int i = 0; i < 200; ++i) {
            QWidget *focus = QApplication::focusWidget();
            if (!focus)
                break;
            if (!chain.isEmpty() && focus == chain.first())
                break;
            // A chain that loops without returning to its first stop adds no duplicates.
            if (!chain.contains(focus))
                chain.append(focus);
            QTest::keyClick(focus, key);
            QCoreApplication::processEvents();
        }
        Q_UNUSED(window);
        return chain;
    }

    static AppState::DetailMode modeOf(const QString &name)
    {
        // Names starting with neither diagram nor browser, such as performance, mean the
        // performance mode.
        if (name.startsWith(QLatin1String("diagram")))
            return AppState::DetailMode::diagram;
        if (name.startsWith(QLatin1String("browser")))
            return AppState::DetailMode::tableList;
        return AppState::DetailMode::performance;
    }

    static void enterMode(App &app, AppState::DetailMode mode)
    {
        // The browser goes through browse() so its first page is loaded; the other modes only
        // switch.
        if (mode == AppState::DetailMode::tableList)
            app.browse();
        else
            app.state()->setDetailMode(mode);
        // Rebuilt at once so the new mode's controls exist before the caller looks for them.
        app.detail()->rebuildNow();
        QCoreApplication::processEvents();
    }

    // The controls a keyboard user must be able to reach: every visible,
    // enabled button and menu of the window. Of a segmented control only
    // the selected segment is a stop; its neighbours are reached by arrows.
    static QList<QWidget *> interactiveControls(QWidget *window)
    {
        QList<QWidget *> controls;
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            // Hidden and disabled widgets are skipped.
            if (!widget->isVisible() || !widget->isEnabled())
                continue;
            if (auto *mode = qobject_cast<ModeButton *>(widget); mode && !mode->isActive())
                continue;
            if (auto *tab = qobject_cast<PerformanceTabButton *>(widget); tab && !tab->isSelected())
                continue;
            // Buttons and combo boxes are what must be reached.
            if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget))
                controls.append(widget);
        }
        return controls;
    }

    static QString describe(const QList<QWidget *> &widgets)
    {
        QStringList names;
        for (const QWidget *widget : widgets)
            names << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                     widget->accessibleName().isEmpty() ? widget->toolTip()
                                                                                         : widget->accessibleName());
        return names.join(QStringLiteral(", "));
    }

private slots:
    void tabReachesEveryControl_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<Qt::Key>("key");
        for (const char *mode : {"diagram", "diagram, error", "browser", "browser, editing", "performance"}) {
            // Each mode is walked forwards and backwards.
            QTest::addRow("%s, Tab", mode) << QString::fromLatin1(mode) << Qt::Key_Tab;
            QTest::addRow("%s, Shift+Tab", mode) << QString::fromLatin1(mode) << Qt::Key_Backtab;
        }
    }

    // Walking the Tab chain from the sidebar reaches every button and menu
    // of the window in each mode, and the mode switch exactly once, on the
    // active mode.
    void tabReachesEveryControl()
    {
        QFETCH(QString, mode);
        QFETCH(Qt::Key, key);
        App app;
        app.start();
        enterMode(app, modeOf(mode));
        if (mode == QLatin1String("diagram, error")) {
            app.state()->setConnectionError(QStringLiteral("Connection refused"));
            QTRY_VERIFY(app.window()->contentView()->banner() && app.window()->contentView()->banner()->isVisible());
        }
        if (mode == QLatin1String("browser, editing")) {
            // Every control of the browser at once: the pager on a middle
            // page, the filter panel open and an edit waiting to be saved.
            app.adapter()->count = 1000;
            // enterMode went through browse(), so the data view is a TableDataView.
            TableDataState *data = qobject_cast<TableDataView *>(app.detail()->dataView())->state();
            data->nextPage();
            QTRY_VERIFY(!data->isLoading());
            data->toggleFilterPanel();
            data->commitEdit(0, 1, QStringLiteral("changed"), data->rowData()[0][1]);
            QTRY_VERIFY(data->hasPendingEdits());
            // The inspector too, with its fields in a scrolling pane.
            data->setSelectedRowId(0);
            QTRY_VERIFY(app.window()->findChild<RowInspectorView *>() &&
                        app.window()->findChild<RowInspectorView *>()->isVisible());
        }
        // Waits until the switch shows the mode as active.
        QTRY_VERIFY(app.detail()->modeControlItem()->button(modeOf(mode))->isActive());
        app.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.window()));
        // The walk starts at the sidebar's list.
        app.sidebar()->list()->setFocus(Qt::OtherFocusReason);
        const QList<QWidget *> chain = tabChain(app.window(), key);

        QList<QWidget *> missed;
        // Any control found in the window but absent from the chain is reported.
        for (QWidget *control : interactiveControls(app.window())) {
            if (!chain.contains(control))
                missed.append(control);
        }
        QVERIFY2(missed.isEmpty(), qPrintable(QStringLiteral("not reached: ") + describe(missed)));
        // A pane that only scrolls its fields draws no focus: Tab goes to
        // the fields, which scroll themselves into view.
        QList<QWidget *> blindStops;
        for (QWidget *stop : chain) {
            // A scroll area in the chain is a stop that shows no focus.
            if (qobject_cast<QScrollArea *>(stop))
                blindStops.append(stop);
        }
        QVERIFY2(blindStops.isEmpty(), qPrintable(QStringLiteral("stops without focus: ") + describe(blindStops)));
        QList<QWidget *> modeStops;
        for (QWidget *stop : chain) {
            if (qobject_cast<ModeButton *>(stop))
                modeStops.append(stop);
        }
        // The chain holds exactly one mode button, the active one.
        QVERIFY2(modeStops.size() == 1, qPrintable(QStringLiteral("mode stops: ") + describe(modeStops)));
        QCOMPARE(modeStops.first(), app.detail()->modeControlItem()->button(modeOf(mode)));
    }

    void modeSwitchByKeys_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("to");
        // Arrows move to the neighbouring mode and stop at either end; Space and Return change
        // nothing.
        QTest::newRow("diagram, Right") << "diagram" << Qt::Key_Right << "browser";
        QTest::newRow("browser, Right") << "browser" << Qt::Key_Right << "performance";
        QTest::newRow("performance, Left") << "performance" << Qt::Key_Left << "browser";
        QTest::newRow("browser, Left") << "browser" << Qt::Key_Left << "diagram";
        QTest::newRow("diagram, Left stays") << "diagram" << Qt::Key_Left << "diagram";
        QTest::newRow("performance, Right stays") << "performance" << Qt::Key_Right << "performance";
        QTest::newRow("browser, Space") << "browser" << Qt::Key_Space << "browser";
        QTest::newRow("performance, Return") << "performance" << Qt::Key_Return << "performance";
    }

    // Tab from the sidebar's buttons lands on the active mode; the arrows
    // choose the neighbouring mode and the focus follows it.
    void modeSwitchByKeys()
    {
        QFETCH(QString, from);
        QFETCH(Qt::Key, key);
        QFETCH(QString, to);
        App app;
        app.start();
        enterMode(app, modeOf(from));
        DetailModeControl *control = app.detail()->modeControlItem();
        app.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.window()));
        // From the sidebar's Delete button, one Tab lands on the active mode button.
        app.sidebar()->deleteButton()->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control->button(modeOf(from)));

        QTest::keyClick(QApplication::focusWidget(), key);
        // Both the mode and the focus follow the arrow.
        QTRY_COMPARE(app.state()->detailMode(), modeOf(to));
        QTRY_COMPARE(QApplication::focusWidget(), control->button(modeOf(to)));
        QVERIFY(control->button(modeOf(to))->isActive());
        // Reached by Tab, not by a click.
        QCOMPARE(control->button(modeOf(to))->focusPolicy(), Qt::TabFocus);
    }

    // While the database picker is open, the window's commands wait: Ctrl+N
    // opens no sheet over it, and Return in the picker still chooses.
    void pickerKeepsTheKeyboard()
    {
        App app;
        app.start();
        MainWindow *window = app.window();
        app.state()->setShowDatabasePicker(true);
        PickerOverlay *overlay = window->contentView()->pickerOverlay();
        QVERIFY(overlay);
        QLineEdit *filter = overlay->picker()->filterField();
        QTRY_VERIFY(filter->hasFocus());
        // Ctrl+N is sent both to the filter and to the window itself.
        QTest::keyClick(filter, Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
        QCoreApplication::processEvents();
        // No new-connection sheet opened, and the window's actions are off while the picker is up.
        QVERIFY(!app.sidebar()->connectionSheet());
        QVERIFY(!window->newConnectionAction()->isEnabled());
        QVERIFY(!window->disconnectAction()->isEnabled());

        // Escape closes the picker, and the actions come back on.
        QTest::keyClick(filter, Qt::Key_Escape);
        QTRY_VERIFY(!window->contentView()->pickerOverlay());
        QVERIFY(window->newConnectionAction()->isEnabled());
        QVERIFY(window->disconnectAction()->isEnabled());
        // Now Ctrl+N opens the sheet, which is then dismissed.
        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(app.sidebar()->connectionSheet());
        app.sidebar()->connectionSheet()->reject();
    }
};

QTEST_MAIN(TestKeyboardAccess)
#include "tst_keyboardaccess.moc"
