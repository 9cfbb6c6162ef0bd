#include "shell/ContentView.h"

#include "shell/ConnectionListView.h"
#include "shell/DatabasePickerSheet.h"
#include "shell/ErrorBanner.h"
#include "shell/PickerOverlay.h"
#include "shell/TableListView.h"
#include "database/AppState.h"

#include <QApplication>
#include <QEasingCurve>
#include <QLineEdit>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr int bannerMargin = 16;
}

ContentView::ContentView(AppState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_splitter(new QSplitter(Qt::Horizontal, this))
    , m_sidebar(new ConnectionListView(state, m_splitter))
    , m_detailArea(new TableListView(state, m_splitter))
    , m_bannerMotion(new QVariantAnimation(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detailArea);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_sidebar->setMinimumWidth(200);
    m_sidebar->setMaximumWidth(320);
    // No minimum of its own: the window's (800 × 600, or what the content
    // needs) holds the menu bar and the toolbar as well.
    m_splitter->setSizes({240, 560});

    m_bannerMotion->setDuration(250);
    m_bannerMotion->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_bannerMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_bannerProgress = value.toReal();
        placeBanner();
    });
    // Removed at once, not later: an error that arrives before a deferred
    // deletion ran would be handed to the banner that is about to go.
    connect(m_bannerMotion, &QVariantAnimation::finished, this, [this] {
        if (m_banner && !m_state->connectionError()) {
            delete m_banner.data();
            placeBanner();
        }
    });

    connect(m_state, &AppState::connectionErrorChanged, this, &ContentView::connectionErrorChanged);
    connect(m_state, &AppState::showDatabasePickerChanged, this, &ContentView::showDatabasePickerChanged);
    connectionErrorChanged();
    showDatabasePickerChanged();
}

void ContentView::connectionErrorChanged()
{
    const auto error = m_state->connectionError();
    if (error) {
        if (!m_banner) {
            AppState *state = m_state;
            m_banner = new ErrorBanner(*error, [state] { state->setConnectionError(std::nullopt); }, this);
            m_bannerProgress = 0;
            m_banner->show();
            if (m_overlay)
                m_overlay->raise();
        } else {
            m_banner->setMessage(*error);
        }
        m_bannerMotion->stop();
        m_bannerMotion->setStartValue(m_bannerProgress);
        m_bannerMotion->setEndValue(1.0);
        m_bannerMotion->start();
        placeBanner();
        return;
    }
    if (!m_banner)
        return;
    // Leaves towards the bottom edge; removed when the motion ends. The
    // banner no longer answers while it leaves.
    m_banner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bannerMotion->stop();
    m_bannerMotion->setStartValue(m_bannerProgress);
    m_bannerMotion->setEndValue(0.0);
    m_bannerMotion->start();
}

// The banner sits in a strip of its own under the split view, which gives up
// that height while the banner is shown: the bars and buttons along the
// bottom of the sidebar and the detail area stay within reach.
void ContentView::placeBanner()
{
    int reserved = 0;
    if (m_banner) {
        if (m_state->connectionError())
            m_banner->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        const int width = qMax(0, this->width() - 2 * bannerMargin);
        const int height = m_banner->heightForWidth(width) > 0 ? m_banner->heightForWidth(width)
                                                               : m_banner->sizeHint().height();
        reserved = qRound(m_bannerProgress * (height + 2 * bannerMargin));
        m_banner->setGeometry(bannerMargin, this->height() - reserved + bannerMargin, width, height);
        m_banner->setOpacity(m_bannerProgress);
    }
    layout()->setContentsMargins(0, 0, 0, reserved);
}

void ContentView::showDatabasePickerChanged()
{
    const bool show = m_state->showDatabasePicker();
    if (show && !m_overlay) {
        // The keyboard works inside the picker while it is open; when it
        // closes, the focus goes back where the user left it.
        m_focusBeforePicker = QApplication::focusWidget();
        m_overlay = new PickerOverlay(m_state, this);
        m_overlay->setGeometry(rect());
        m_overlay->show();
        m_overlay->raise();
        m_overlay->picker()->filterField()->setFocus(Qt::OtherFocusReason);
    } else if (!show && m_overlay) {
        // It leaves by itself, and is deleted later: the picker may be
        // running the slot that hid it.
        PickerOverlay *overlay = m_overlay;
        m_overlay = nullptr;
        overlay->leave();
        if (m_focusBeforePicker && m_focusBeforePicker->isVisible() && m_focusBeforePicker->isEnabled())
            m_focusBeforePicker->setFocus(Qt::OtherFocusReason);
        // Never left in the picker while it fades out.
        QWidget *focus = QApplication::focusWidget();
        if (focus && overlay->isAncestorOf(focus))
            m_sidebar->list()->setFocus(Qt::OtherFocusReason);
        m_focusBeforePicker = nullptr;
    }
}

void ContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBanner();
    if (m_overlay)
        m_overlay->setGeometry(rect());
}
