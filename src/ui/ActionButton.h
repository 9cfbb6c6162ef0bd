#pragma once

#include "ui/ActionButtonStyle.h"

#include "ui/HoverFadeButton.h"

// A borderless button drawn in ActionButtonStyle. It shows either a symbol
// (tinted with the style's foreground colour, centred in the button) or its
// text, over a rounded highlight that fades in while hovered or pressed.
class ActionButton : public HoverFadeButton
{
    Q_OBJECT
public:
    explicit ActionButton(QWidget *parent = nullptr);
    explicit ActionButton(const QString &text, QWidget *parent = nullptr);

    void setActiveColor(std::optional<QColor> color);
    std::optional<QColor> activeColor() const { return m_style.activeColor; }

    // The symbol drawn as the label, from ":/icons/<symbol>.svg". Empty for a
    // text button.
    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }

    QColor currentForeground() const;
    QColor currentBackground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    ActionButtonStyle m_style;
    QString m_symbol;
};
