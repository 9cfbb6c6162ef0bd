#pragma once

#include "database/AppState.h"

#include <QList>
#include <QWidget>

class ModeButton;
class QGraphicsOpacityEffect;

// The three-button switch that chooses what the detail area shows. It reads
// and writes AppState::detailMode and follows it whoever changes it. While
// inert it is invisible and ignores the pointer, keeping its place. The
// buttons are one stop of the Tab chain, on the active button; Left and
// Right choose the previous and next mode.
class DetailModeControl : public QWidget
{
    Q_OBJECT
public:
    explicit DetailModeControl(AppState *state, QWidget *parent = nullptr);

    ModeButton *button(AppState::DetailMode mode) const;
    void setInert(bool inert);
    bool isInert() const { return m_inert; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void followMode();
    void updateFocusStops();
    void chooseMode(AppState::DetailMode mode);

    AppState *m_state;
    QList<ModeButton *> m_buttons;
    QGraphicsOpacityEffect *m_opacity;
    bool m_inert = false;
};
