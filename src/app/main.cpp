/*
 * Sets the application's names, builds a TarnelApp that stores secrets in the keychain and makes a
 * PostgreSQL adapter from each connection config, then shows the window and runs the event loop
 * until it ends.
 */
#include "app/TarnelApp.h"
#include "database/KeychainSecretStore.h"
#include "database/PostgreSQLAdapter.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("TarnelSQL"));
    QApplication::setApplicationName(QStringLiteral("TarnelSQL"));

    TarnelApp tarnel(std::make_shared<KeychainSecretStore>(QStringLiteral("TarnelSQL")),
                     [](const ConnectionConfig &config) -> DatabaseAdapterPtr {
                         return std::make_shared<PostgreSQLAdapter>(config);
                     });
    tarnel.show();
    return app.exec();
}
