/*
 * Builds a sidebar row made of a small rounded-square mark and the database name in the system
 * fixed-pitch font. setValues restyles both, so the same row can be given another name or
 * selection state.
 */
#include "shell/DatabaseRow.h"

#include "shell/StatusMark.h"
#include "ui/TextColors.h"
#include "ui/ThemeColors.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>

DatabaseRow::DatabaseRow(const QString &name, bool isSelected, QWidget *parent)
    : QWidget(parent)
    , m_mark(new StatusMark(StatusMark::Shape::roundedSquare, 6, this))
    , m_name(new QLabel(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 1, 0, 1);
    row->setSpacing(6);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    m_name->setTextFormat(Qt::PlainText);
    row->addWidget(m_name);
    row->addStretch(1);
    setValues(name, isSelected);
}

QColor DatabaseRow::markColor() const
{
    return m_mark->color();
}

QColor DatabaseRow::nameColor() const
{
    return m_name->palette().color(QPalette::WindowText);
}

void DatabaseRow::setValues(const QString &name, bool isSelected)
{
    m_databaseName = name;
    m_isSelected = isSelected;
    // A selected row uses the accent colour for both the mark and the name. Any other row has a
    // fixed mid-grey mark and the secondary text colour for its name.
    m_mark->setColor(isSelected ? ThemeColors::accent() : QColor::fromRgbF(0.35f, 0.35f, 0.35f));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The name is set at 95 % of the widget's own font size, and at medium weight when selected.
    mono.setPointSizeF(font().pointSizeF() * 0.95);
    mono.setWeight(isSelected ? QFont::Medium : QFont::Normal);
    m_name->setFont(mono);
    QPalette namePalette = m_name->palette();
    namePalette.setColor(QPalette::WindowText, isSelected ? ThemeColors::accent() : TextColors::secondary(palette()));
    m_name->setPalette(namePalette);
    m_name->setText(name);
}
