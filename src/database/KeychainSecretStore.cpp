/*
 * Reads, writes and removes secrets in the system keychain through QtKeychain jobs. Each request
 * builds a job for the one service name and key, starts it, awaits its finished signal and maps
 * the job's error to a SecretStoreError. A read that finds no entry is checked once more against
 * the Secret Service, so that a locked entry is not taken for a missing one.
 */
#include "database/KeychainSecretStore.h"

#include "database/SecretServiceLocks.h"
#include "database/SecretStoreError.h"

#include <QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

// Jobs are owned here rather than deleting themselves, so their outcome can
// be read after `finished`.
struct JobDeleter {
    // deleteLater destroys the job from the event loop, not while it may still be emitting
    // finished.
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

SecretStoreError::Reason reasonOf(QKeychain::Error error)
{
    // Denials, by the system or by the user, count as locked; a missing or unimplemented backend
    // counts as unreachable; every other error counts as failed.
    switch (error) {
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return SecretStoreError::Reason::locked;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return SecretStoreError::Reason::unreachable;
    default:
        return SecretStoreError::Reason::failed;
    }
}

SecretStoreError errorOf(const QKeychain::Job &job)
{
    return SecretStoreError(reasonOf(job.error()), job.errorString().toStdString());
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString serviceName)
    : m_serviceName(std::move(serviceName))
{
}

// Jobs queue in QtKeychain's executor, so requests are carried out in the
// order they start.

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    const QString service = m_serviceName;
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, key);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() == QKeychain::NoError)
        co_return job->textData();
    // EntryNotFound goes on to the lock check; any other error throws with the job's own message.
    if (job->error() != QKeychain::EntryNotFound)
        throw errorOf(*job);
    // A dismissed unlock prompt answers as a missing entry does: an entry
    // that is there, locked, was not read.
    if (co_await SecretServiceLocks::holdsLockedEntry(service, key))
        throw SecretStoreError(SecretStoreError::Reason::locked,
                               "the keychain stayed locked: its unlock prompt was dismissed");
    co_return std::nullopt;
}

QCoro::Task<void> KeychainSecretStore::write(QString key, QString secret)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_serviceName, key);
    job->setTextData(secret);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError)
        throw errorOf(*job);
}

QCoro::Task<void> KeychainSecretStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_serviceName, key);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    // Removing an entry that is not there counts as done, so removing twice does not throw.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw errorOf(*job);
}
