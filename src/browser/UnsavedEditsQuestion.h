#pragma once

#include <QMessageBox>
#include <functional>

class QPushButton;

// Asked before an action throws pending cell edits away: "Save", "Discard"
// or "Cancel". Save is the default button every time it is shown; Escape
// cancels. It deletes itself once answered, and a question closed without
// an answer (its window went away) counts as Cancel.
class UnsavedEditsQuestion : public QMessageBox {
    Q_OBJECT
public:
    enum class Answer { save, discard, cancel };

    UnsavedEditsQuestion(const QString &tableName, const QString &editsText, std::function<void(Answer)> onAnswer,
                         QWidget *parent);
    ~UnsavedEditsQuestion() override;

    QPushButton *saveButton() const { return m_save; }
    QPushButton *discardButton() const { return m_discard; }
    QPushButton *cancelButton() const { return m_cancel; }
    // Forgets the answer's callback: for an owner that is going away, whose
    // callbacks must not run any more.
    void forgetAnswer() { m_onAnswer = nullptr; }

private:
    void answer(Answer answer);

    std::function<void(Answer)> m_onAnswer;
    QPushButton *m_save;
    QPushButton *m_discard;
    QPushButton *m_cancel;
};
