#include "database/SecretServiceLocks.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMap>

namespace {

using Attributes = QMap<QString, QString>;
using ObjectPaths = QList<QDBusObjectPath>;

constexpr int answerTimeoutMs = 5000;

} // namespace

namespace SecretServiceLocks {

QCoro::Task<bool> holdsLockedEntry(QString service, QString key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    static const bool registered = [] {
        qDBusRegisterMetaType<Attributes>();
        qDBusRegisterMetaType<ObjectPaths>();
        return true;
    }();
    Q_UNUSED(registered);
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // Asking must not start a Secret Service that is not running.
    search.setAutoStartService(false);
    // The attributes the keychain library stores its entries under.
    search << QVariant::fromValue(Attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), service}});
    QDBusPendingCallWatcher watcher(bus.asyncCall(search, answerTimeoutMs));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<ObjectPaths, ObjectPaths> reply = watcher;
    if (reply.isError())
        co_return false;
    // The answer is the unlocked entries, then the locked ones.
    co_return !reply.argumentAt<1>().isEmpty();
}

} // namespace SecretServiceLocks
