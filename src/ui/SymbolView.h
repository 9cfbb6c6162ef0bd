#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

// A monochrome symbol from ":/icons/<symbol>.svg", drawn centred in the
// widget at `pointSize` in one colour (the secondary text colour unless one
// is set).
class SymbolView : public QWidget
{
    Q_OBJECT
public:
    SymbolView(const QString &symbol, int pointSize, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }
    void setColor(std::optional<QColor> color);
    QColor effectiveColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_pointSize;
    std::optional<QColor> m_color;
};
