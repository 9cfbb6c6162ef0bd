#include "database/KeychainSecretStore.h"

#include "database/SecretStoreError.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <memory>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcKeychain, "tarnel.keychain")

namespace {

// Jobs are owned here rather than deleting themselves, so their outcome can
// be read after `finished`.
struct JobDeleter {
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};
template<typename J>
using JobPtr = std::unique_ptr<J, JobDeleter>;

template<typename J>
JobPtr<J> makeJob(const QString &service, const QString &key)
{
    JobPtr<J> job(new J(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString serviceName)
    : m_serviceName(std::move(serviceName))
{
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_serviceName, key);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() == QKeychain::NoError)
        co_return job->textData();
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    qCInfo(lcKeychain) << "Keychain read failed:" << job->errorString();
    throw SecretStoreError(job->errorString().toStdString());
}

QCoro::Task<bool> KeychainSecretStore::write(QString key, QString secret)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_serviceName, key);
    job->setTextData(secret);
    // Jobs queue in QtKeychain's executor, so writes land in the order they start.
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() == QKeychain::NoError)
        co_return true;
    qCInfo(lcKeychain) << "Keychain write failed:" << job->errorString();
    co_return false;
}
