/*
 * A warning box asks whether pending edits are saved, discarded or kept, and reports the choice
 * once through the callback. The finished signal maps the clicked button to an Answer. The
 * destructor reports Cancel, and answer() empties the callback on its first run, so after a real
 * answer the destructor's call does nothing.
 */
#include "browser/UnsavedEditsQuestion.h"

#include "ui/RingedPushButton.h"

#include <QPushButton>

UnsavedEditsQuestion::UnsavedEditsQuestion(const QString &tableName, const QString &editsText,
                                           std::function<void(Answer)> onAnswer, QWidget *parent)
    : QMessageBox(parent)
    , m_onAnswer(std::move(onAnswer))
{
    // Closing deletes the box, and the destructor then answers Cancel if nothing was answered.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setIcon(QMessageBox::Warning);
    // A table name is shown literally, never read as markup.
    setTextFormat(Qt::PlainText);
    setWindowTitle(QStringLiteral("Unsaved Changes"));
    setText(QStringLiteral("Save the changes to ") + tableName + QStringLiteral("?"));
    setInformativeText(editsText + QStringLiteral(". If you don't save them, they are lost."));
    // Buttons of our own, which show where the keyboard is.
    m_save = new RingedPushButton(QStringLiteral("Save"));
    // The box takes ownership of the buttons it is given.
    addButton(m_save, QMessageBox::AcceptRole);
    m_discard = new RingedPushButton(QStringLiteral("Discard"));
    addButton(m_discard, QMessageBox::DestructiveRole);
    m_cancel = new RingedPushButton(QStringLiteral("Cancel"));
    addButton(m_cancel, QMessageBox::RejectRole);
    setDefaultButton(m_save);
    setEscapeButton(m_cancel);
    connect(this, &QMessageBox::finished, this, [this] {
        QAbstractButton *clicked = clickedButton();
        // Any button other than Save or Discard, or none, counts as Cancel.
        answer(clicked == m_save ? Answer::save : clicked == m_discard ? Answer::discard : Answer::cancel);
    });
}

UnsavedEditsQuestion::~UnsavedEditsQuestion()
{
    answer(Answer::cancel);
}

void UnsavedEditsQuestion::answer(Answer answer)
{
    // Answered once: the callback is dropped before it runs.
    const std::function<void(Answer)> onAnswer = std::move(m_onAnswer);
    // A moved-from std::function is not surely empty, so it is emptied explicitly; a re-entrant
    // call then finds nothing to run.
    m_onAnswer = nullptr;
    if (onAnswer)
        onAnswer(answer);
}
