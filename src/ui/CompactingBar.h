#pragma once

#include <QWidget>

#include <functional>

// A bar with two forms: its full one, and a compact one it takes while it is
// too narrow for the full one (texts of some buttons left to their tooltips,
// tighter insets). It asks for no more width than the compact form needs, so
// a small window narrows it instead of growing.
//
//   auto *bar = new CompactingBar;
//   bar->setForms([button](bool compact) { button->setText(compact ? QString() : "Revert"); });
class CompactingBar : public QWidget
{
    Q_OBJECT
public:
    explicit CompactingBar(QWidget *parent = nullptr);

    // Shows one form or the other; called with false at once.
    void setForms(std::function<void(bool compact)> apply);
    bool isCompact() const { return m_compact; }
    // Measures both forms again (after their contents changed).
    void formsChanged();

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;

private:
    void measure() const;
    void choose();
    void apply(bool compact);

    std::function<void(bool)> m_apply;
    bool m_compact = false;
    mutable bool m_measured = false;
    mutable int m_fullWidth = 0;
    mutable int m_compactWidth = 0;
};
