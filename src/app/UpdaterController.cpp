#include "app/UpdaterController.h"

#include "ui/RingedPushButton.h"

#include <QMessageBox>

UpdaterController::UpdaterController(QObject *parent)
    : QObject(parent)
{
}

void UpdaterController::startUpdater()
{
    // Nothing is scheduled: updates arrive with the package or the source.
    m_started = true;
}

QString UpdaterController::checkMessage()
{
    return QObject::tr("This copy of TarnelSQL does not check for updates by itself. It is updated through the "
                       "package manager or the source code it was installed from.");
}

void UpdaterController::checkForUpdates(QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Information);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(tr("Check for Updates"));
    box->setText(tr("Updates come with your installation"));
    box->setInformativeText(checkMessage());
    // A button of our own, which shows where the keyboard is.
    auto *ok = new RingedPushButton(tr("OK"));
    box->addButton(ok, QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    box->open();
}
