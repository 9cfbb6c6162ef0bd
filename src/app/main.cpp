#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("TarnelSQL"));
    QApplication::setApplicationName(QStringLiteral("TarnelSQL"));
    QLabel label(QStringLiteral("TarnelSQL"));
    label.show();
    return app.exec();
}
