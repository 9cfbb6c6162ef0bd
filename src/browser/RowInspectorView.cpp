#include "browser/RowInspectorView.h"

#include "browser/BrowserStyle.h"
#include "browser/FieldRow.h"
#include "browser/JsonText.h"
#include "database/UserFacingError.h"
#include "ui/ActionIcon.h"
#include "ui/CompactingBar.h"
#include "ui/ConfirmationBox.h"
#include "ui/LayoutMetrics.h"
#include "ui/Spinner.h"
#include "ui/SymbolView.h"
#include "ui/TextColors.h"
#include "ui/RingedPushButton.h"
#include "ui/WrappingLabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A bar with a hairline over its top edge.
class InspectorBar : public CompactingBar {
public:
    using CompactingBar::CompactingBar;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.15);
        painter.fillRect(QRect(0, 0, width(), 1), line);
    }
};

} // namespace

RowInspectorView::RowInspectorView(BrowserContext context, TableSchema table, RowValues originalValues,
                                   Callback onSaved, RowCallback onDeleted, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_table(std::move(table))
    , m_originalValues(std::move(originalValues))
    , m_onSaved(std::move(onSaved))
    , m_onDeleted(std::move(onDeleted))
    , m_fieldsLayout(new QVBoxLayout)
    , m_errorLabel(new WrappingLabel)
    , m_buttonBar(new InspectorBar)
    , m_readOnlyBar(new InspectorBar)
    , m_revert(new RingedPushButton(QStringLiteral("Revert")))
    , m_delete(new RingedPushButton)
    , m_save(new RingedPushButton(QStringLiteral("Save Changes")))
    , m_spinner(new Spinner(Spinner::Size::small))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    m_fieldsLayout->setContentsMargins(0, 0, 0, 0);
    m_fieldsLayout->setSpacing(0);
    contentLayout->addLayout(m_fieldsLayout);
    BrowserStyle::styleAsError(m_errorLabel);
    m_errorLabel->setContentsMargins(16, 16, 16, 16);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contentLayout->addWidget(m_errorLabel);
    contentLayout->addStretch(1);
    m_scroll = BrowserStyle::verticalScrollArea(content);
    layout->addWidget(m_scroll, 1);

    const int barHeight = qRound(LayoutMetrics::barHeight);
    const int inset = qRound(LayoutMetrics::contentPadding);
    m_buttonBar->setFixedHeight(barHeight);
    auto *buttons = new QHBoxLayout(m_buttonBar);
    buttons->setContentsMargins(inset, 0, inset, 0);
    buttons->addWidget(m_revert);
    m_delete->setIcon(actionIcon(QStringLiteral("trash")));
    m_delete->setToolTip(QStringLiteral("Delete this row"));
    m_delete->setAccessibleName(QStringLiteral("Delete this row"));
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(m_spinner);
    m_save->setDefault(true);
    buttons->addWidget(m_save);
    // Narrow (a small window), "Revert" shows its symbol alone and the
    // insets tighten, so that "Save Changes" stays whole.
    static_cast<InspectorBar *>(m_buttonBar)->setForms([this, buttons, inset](bool compact) {
        m_revert->setText(compact ? QString() : QStringLiteral("Revert"));
        m_revert->setIcon(compact ? actionIcon(QStringLiteral("arrow.uturn.backward")) : QIcon());
        m_revert->setToolTip(compact ? QStringLiteral("Revert") : QString());
        m_revert->setAccessibleName(QStringLiteral("Revert"));
        buttons->setContentsMargins(compact ? inset / 2 : inset, 0, compact ? inset / 2 : inset, 0);
    });
    layout->addWidget(m_buttonBar);

    m_readOnlyBar->setFixedHeight(barHeight);
    auto *readOnly = new QHBoxLayout(m_readOnlyBar);
    readOnly->addStretch(1);
    readOnly->addWidget(new SymbolView(QStringLiteral("lock"), 11));
    QLabel *readOnlyText = BrowserStyle::plainLabel(QStringLiteral("Read only \u2014 no primary key"));
    readOnlyText->setFont(BrowserStyle::caption());
    BrowserStyle::setTextColor(readOnlyText, TextColors::secondary(readOnlyText->palette()));
    readOnly->addWidget(readOnlyText);
    readOnly->addStretch(1);
    layout->addWidget(m_readOnlyBar);

    connect(m_revert, &QPushButton::clicked, this, &RowInspectorView::revert);
    connect(m_delete, &QPushButton::clicked, this, &RowInspectorView::confirmDelete);
    connect(m_save, &QPushButton::clicked, this, [this] {
        auto task = saveChanges();
        Q_UNUSED(task);
    });

    takeOriginalValues(m_originalValues);
    buildFields();
}

void RowInspectorView::setCallbacks(Callback onSaved, RowCallback onDeleted, WrittenCallback onWritten)
{
    m_onSaved = std::move(onSaved);
    m_onDeleted = std::move(onDeleted);
    m_onWritten = std::move(onWritten);
}

CellValue RowInspectorView::normalizedJSON(const CellValue &value)
{
    if (!value)
        return value;
    return JsonText::compact(*value).value_or(*value);
}

QString RowInspectorView::prettyPrintedJSON(const QString &text)
{
    return JsonText::pretty(text).value_or(text);
}

CellValue RowInspectorView::displayValue(const CellValue &value, const ColumnSchema &column)
{
    if (!value)
        return value;
    if (FieldRow::isJsonColumn(column))
        return prettyPrintedJSON(*value);
    return value;
}

RowValues RowInspectorView::displayValues(const RowValues &values, const QList<ColumnSchema> &columns)
{
    RowValues result;
    const qsizetype count = std::min(values.size(), columns.size());
    result.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        result.append(displayValue(values.at(i), columns.at(i)));
    return result;
}

bool RowInspectorView::valuesDiffer(const CellValue &edited, const CellValue &loaded, const ColumnSchema &column)
{
    if (FieldRow::isJsonColumn(column))
        return normalizedJSON(edited) != normalizedJSON(loaded);
    return edited != loaded;
}

bool RowInspectorView::hasPrimaryKey() const
{
    return std::any_of(m_table.columns.cbegin(), m_table.columns.cend(),
                       [](const ColumnSchema &column) { return column.isPrimaryKey; });
}

bool RowInspectorView::hasChanges() const
{
    if (m_editedValues.size() != m_originalValues.size())
        return false;
    const qsizetype count = std::min(m_editedValues.size(), m_table.columns.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (fieldDiffers(i))
            return true;
    }
    return false;
}

bool RowInspectorView::fieldDiffers(qsizetype index) const
{
    // The same rule as valuesDiffer, with the loaded side's forms kept. A
    // cell pending in the grid is measured from its pending text: it is the
    // grid's change, which the grid's bar saves or discards.
    const CellValue &edited = m_editedValues.at(index);
    const auto pending = m_pending.constFind(int(index));
    if (pending != m_pending.constEnd())
        return edited != (pending->isEmpty() ? CellValue() : CellValue(*pending));
    if (!FieldRow::isJsonColumn(m_table.columns.at(index)))
        return edited != m_originalValues.at(index);
    if (edited == m_displayedValues.at(index))
        return false;
    return normalizedJSON(edited) != m_normalizedValues.at(index);
}

void RowInspectorView::takeOriginalValues(const RowValues &values)
{
    m_originalValues = values;
    m_displayedValues = displayValues(values, m_table.columns);
    m_normalizedValues.clear();
    for (qsizetype i = 0; i < m_displayedValues.size(); ++i) {
        const bool json = FieldRow::isJsonColumn(m_table.columns.at(i));
        m_normalizedValues.append(json ? normalizedJSON(values.at(i)) : CellValue());
    }
    m_editedValues = m_displayedValues;
    // The editors start over from the loaded values; the pending edits are
    // laid over them again.
    m_pending.clear();
}

void RowInspectorView::setPendingValues(const QMap<int, QString> &pending)
{
    if (pending == m_pending)
        return;
    // A cell no longer pending (saved, or discarded) shows its loaded value,
    // unless its text was typed over here: that text is the user's.
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (pending.contains(it.key()) || it.key() >= m_editedValues.size())
            continue;
        const CellValue shown = it->isEmpty() ? CellValue() : CellValue(*it);
        if (m_editedValues.at(it.key()) == shown)
            m_editedValues[it.key()] = m_displayedValues.value(it.key());
    }
    m_pending = pending;
    applyPendingValues();
    showValues();
    refresh();
}

void RowInspectorView::applyPendingValues()
{
    // An empty pending text is written as NULL, as the grid's save does.
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it.key() < m_editedValues.size())
            m_editedValues[it.key()] = it->isEmpty() ? CellValue() : CellValue(*it);
    }
}

void RowInspectorView::setTable(const TableSchema &table, const RowValues &originalValues)
{
    m_table = table;
    takeOriginalValues(originalValues);
    m_saveError.reset();
    buildFields();
}

void RowInspectorView::setOriginalValues(const RowValues &values)
{
    if (values == m_originalValues)
        return;
    // The same row with new values (the grid saved other cells of it): what
    // the user typed here and has not saved stays in its fields.
    // A field still holding what this panel's save just sent was saved: it
    // takes the row as the server now has it.
    QMap<int, CellValue> typed;
    if (isSameRow(values)) {
        const bool justSaved = m_written && m_written->loaded == m_originalValues;
        const qsizetype count = std::min(m_editedValues.size(), m_table.columns.size());
        for (qsizetype i = 0; i < count && m_editedValues.size() == m_originalValues.size(); ++i) {
            if (justSaved && i < m_written->edited.size() && m_editedValues.at(i) == m_written->edited.at(i))
                continue;
            if (fieldDiffers(i))
                typed.insert(int(i), m_editedValues.at(i));
        }
    }
    takeOriginalValues(values);
    for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
        if (it.key() < m_editedValues.size())
            m_editedValues[it.key()] = it.value();
    }
    m_saveError.reset();
    showValues();
    refresh();
}

bool RowInspectorView::isSameRow(const RowValues &values) const
{
    if (!hasPrimaryKey() || values.size() != m_originalValues.size())
        return false;
    for (qsizetype i = 0; i < values.size() && i < m_table.columns.size(); ++i) {
        if (m_table.columns.at(i).isPrimaryKey && values.at(i) != m_originalValues.at(i))
            return false;
    }
    return true;
}

void RowInspectorView::setEditedValue(int index, const CellValue &value)
{
    if (index < 0 || index >= m_editedValues.size())
        return;
    m_editedValues[index] = value;
    refresh();
}

void RowInspectorView::buildFields()
{
    qDeleteAll(m_fields);
    m_fields.clear();
    while (QLayoutItem *item = m_fieldsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool keyed = hasPrimaryKey();
    for (int i = 0; i < m_table.columns.size(); ++i) {
        const ColumnSchema &column = m_table.columns.at(i);
        auto *field = new FieldRow(column, keyed && !column.isPrimaryKey && !column.isGenerated());
        connect(field, &FieldRow::valueEdited, this, [this, i](const CellValue &value) { setEditedValue(i, value); });
        m_fieldsLayout->addWidget(field);
        m_fieldsLayout->addWidget(BrowserStyle::indentedDivider());
        m_fields.append(field);
    }
    m_buttonBar->setVisible(keyed);
    m_readOnlyBar->setVisible(!keyed);
    // Fields made after the bar would come after it in the Tab order: the
    // bar's buttons follow the last field, as on screen.
    if (!m_fields.isEmpty()) {
        QWidget *last = m_fields.last();
        while (m_fields.last()->isAncestorOf(last->nextInFocusChain()))
            last = last->nextInFocusChain();
        // The order is set between widgets that take the focus only.
        while (last != this && last->focusPolicy() == Qt::NoFocus)
            last = last->previousInFocusChain();
        setTabOrder(last, m_revert);
        setTabOrder(m_revert, m_delete);
        setTabOrder(m_delete, m_save);
    }
    showValues();
    refresh();
}

void RowInspectorView::showValues()
{
    for (int i = 0; i < m_fields.size(); ++i) {
        m_fields.at(i)->setValue(i < m_editedValues.size() ? m_editedValues.at(i) : CellValue());
        m_fields.at(i)->setPending(m_pending.contains(i));
    }
}

void RowInspectorView::refresh()
{
    const bool busy = m_isSaving || m_isDeleting;
    const bool changed = hasChanges();
    m_revert->setEnabled(changed && !busy);
    m_save->setEnabled(changed && !busy);
    m_delete->setEnabled(!busy);
    m_spinner->setVisible(busy);
    const bool errorWasShown = !m_errorLabel->isHidden();
    m_errorLabel->setText(m_saveError.value_or(QString()));
    m_errorLabel->setVisible(m_saveError.has_value());
    // The error sits after the fields, which may fill the pane.
    if (m_saveError && !errorWasShown)
        QMetaObject::invokeMethod(this, &RowInspectorView::bringErrorIntoView, Qt::QueuedConnection);
}

void RowInspectorView::bringErrorIntoView()
{
    if (m_errorLabel->isHidden())
        return;
    // The fields' layout takes the label in first.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    m_scroll->ensureWidgetVisible(m_errorLabel, 0, 0);
}

void RowInspectorView::revert()
{
    // Back to the row as it stands: loaded values, and the grid's pending
    // edits, which only the grid's bar saves or discards.
    m_editedValues = m_displayedValues;
    applyPendingValues();
    m_saveError.reset();
    showValues();
    refresh();
}

QCoro::Task<bool> RowInspectorView::saveChanges()
{
    const DatabaseAdapterPtr adapter = m_context.activeAdapter();
    // One update at a time: a save asked for while one runs (from the
    // unsaved-work question) writes nothing and reports the row unwritten.
    if (!adapter || m_isSaving)
        co_return false;
    QPointer<RowInspectorView> self(this);
    // Disabling the buttons while the update runs takes the focus off "Save
    // Changes"; it comes back where the user was once the buttons are back.
    QPointer<QWidget> focused = window()->focusWidget();
    if (focused && !isAncestorOf(focused))
        focused = nullptr;
    m_isSaving = true;
    m_saveError.reset();
    refresh();

    // A JSON value whose content the user left alone goes back exactly as
    // it was loaded, not in its display form.
    RowValues newValues = m_editedValues;
    for (qsizetype i = 0; i < newValues.size() && i < m_originalValues.size() && i < m_table.columns.size(); ++i) {
        if (FieldRow::isJsonColumn(m_table.columns.at(i)) && !m_pending.contains(int(i)) && !fieldDiffers(i))
            newValues[i] = m_originalValues.at(i);
    }
    const Callback onSaved = m_onSaved;
    const WrittenCallback onWritten = m_onWritten;
    const RowValues loaded = m_originalValues;
    const RowValues sentEdited = m_editedValues;
    const QMap<int, QString> pendingTaken = m_pending;
    std::optional<QString> failure;
    try {
        co_await adapter->updateRow(m_table.name, m_table.columns, loaded, newValues);
    } catch (const std::exception &error) {
        failure = userFacingDescription(error);
    }
    if (!self)
        co_return !failure;
    if (!failure) {
        m_written = Written{loaded, sentEdited};
        if (onWritten)
            onWritten(loaded, newValues, pendingTaken);
    }
    if (!failure && onSaved)
        co_await onSaved();
    if (!self)
        co_return !failure;
    m_written.reset();
    m_saveError = failure;
    m_isSaving = false;
    refresh();
    emit busyEnded();
    // Back to the control pressed, unless the user has put the keyboard
    // into another pane meanwhile.
    QWidget *now = window()->focusWidget();
    if (focused && now != focused && (!now || isAncestorOf(now)) && focused->isVisible() && focused->isEnabled())
        focused->setFocus(Qt::OtherFocusReason);
    co_return !failure;
}

void RowInspectorView::confirmDelete()
{
    if (!m_confirmation) {
        // One box for the panel's life: it puts Cancel back as the default
        // each time it is shown.
        auto *box = new ConfirmationBox(QStringLiteral("Delete this row?"),
                                        QStringLiteral("This action cannot be undone."), QStringLiteral("Delete"),
                                        this);
        m_confirmation = box;
        QPushButton *remove = box->actionButton();
        connect(remove, &QPushButton::clicked, this, [this] {
            auto task = deleteCurrentRow();
            Q_UNUSED(task);
        });
    }
    m_confirmation->open();
}

QCoro::Task<void> RowInspectorView::deleteCurrentRow()
{
    const DatabaseAdapterPtr adapter = m_context.activeAdapter();
    if (!adapter)
        co_return;
    QPointer<RowInspectorView> self(this);
    m_isDeleting = true;
    m_saveError.reset();
    refresh();
    const RowCallback onDeleted = m_onDeleted;
    const RowValues deleted = m_originalValues;
    std::optional<QString> failure;
    try {
        co_await adapter->deleteRow(m_table.name, m_table.columns, deleted);
    } catch (const std::exception &error) {
        failure = userFacingDescription(error);
    }
    if (!self)
        co_return;
    if (!failure && onDeleted)
        co_await onDeleted(deleted);
    if (!self)
        co_return;
    m_saveError = failure;
    m_isDeleting = false;
    refresh();
    emit busyEnded();
}
