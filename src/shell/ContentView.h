#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class ConnectionListView;
#include "shell/ErrorBanner.h"
#include "shell/PickerOverlay.h"
class QSplitter;
class QVariantAnimation;
class TableListView;

// The main view of the window: the sidebar of saved connections beside the
// detail area, the error banner in a strip below them while the connection
// workflow holds an error text, and the database picker layer above
// everything while the picker is requested.
class ContentView : public QWidget
{
    Q_OBJECT
public:
    explicit ContentView(AppState *state, QWidget *parent = nullptr);

    ConnectionListView *sidebar() const { return m_sidebar; }
    TableListView *detailArea() const { return m_detailArea; }
    QSplitter *splitter() const { return m_splitter; }
    ErrorBanner *banner() const { return m_banner; }
    PickerOverlay *pickerOverlay() const { return m_overlay; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void connectionErrorChanged();
    void showDatabasePickerChanged();
    void placeBanner();

    AppState *m_state;
    QSplitter *m_splitter;
    ConnectionListView *m_sidebar;
    TableListView *m_detailArea;
    QPointer<ErrorBanner> m_banner;
    QPointer<PickerOverlay> m_overlay;
    QPointer<QWidget> m_focusBeforePicker;
    QVariantAnimation *m_bannerMotion;
    qreal m_bannerProgress = 1;
};
