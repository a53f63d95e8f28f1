#include "app/keyring/KeyringEntry.h"

#include <qt6keychain/keychain.h>
#include <string.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace {

const QString Service = QStringLiteral("tarvelle");

void CopyError(const QString& text, char* error, std::size_t errorSize) {
    if (errorSize == 0) return;
    const QByteArray utf8 = text.toUtf8();
    const std::size_t size = std::min(errorSize - 1, static_cast<std::size_t>(utf8.size()));
    memcpy(error, utf8.constData(), size);
    error[size] = '\0';
}

// Starts `job` and waits on a local event loop until it finishes or `timeOutMs` pass. A job
// that does not finish in time (a keyring waiting to be unlocked, a bus that does not answer)
// is left to finish and delete itself; the caller drops it.
bool RunJob(QKeychain::Job* job, int timeOutMs, char* error, std::size_t errorSize) {
    if (!QCoreApplication::instance()) {
        delete job;
        CopyError(QStringLiteral("QCoreApplication がありません"), error, errorSize);
        return false;
    }
    job->setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeOutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished) loop.exec();
    if (finished) return true;
    job->setAutoDelete(true);
    CopyError(QStringLiteral("%1 秒以内に応答がありません").arg(timeOutMs / 1000.0), error, errorSize);
    return false;
}

// The outcome of a finished job, which it deletes unless it succeeded.
int ResultOf(QKeychain::Job* job, char* error, std::size_t errorSize) {
    if (job->error() == QKeychain::NoError) return krDone;
    const bool missing = job->error() == QKeychain::EntryNotFound;
    CopyError(job->errorString(), error, errorSize);
    delete job;
    return missing ? krNotFound : krFailed;
}

}  // namespace

extern "C" int tarvelle_keyring_read(const char* key, int timeOutMs, TTakeSecret take,
                                     void* context, char* error, std::size_t errorSize) {
    auto* job = new QKeychain::ReadPasswordJob(Service);
    job->setKey(QString::fromUtf8(key));
    if (!RunJob(job, timeOutMs, error, errorSize)) return krFailed;
    const int result = ResultOf(job, error, errorSize);
    if (result != krDone) return result;
    QByteArray data = job->binaryData();
    delete job;  // leaves `data` the only holder, so wiping it copies nothing
    take(context, data.constData(), static_cast<std::size_t>(data.size()));
    explicit_bzero(data.data(), static_cast<std::size_t>(data.size()));
    return krDone;
}

extern "C" int tarvelle_keyring_write(const char* key, const char* data, std::size_t size,
                                      int timeOutMs, char* error, std::size_t errorSize) {
    auto* job = new QKeychain::WritePasswordJob(Service);
    job->setKey(QString::fromUtf8(key));
    QString text = QString::fromUtf8(data, static_cast<qsizetype>(size));
    job->setTextData(text);
    const bool finished = RunJob(job, timeOutMs, error, errorSize);
    const int result = finished ? ResultOf(job, error, errorSize) : krFailed;
    if (finished && result == krDone) delete job;
    explicit_bzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    return result == krNotFound ? krFailed : result;
}

extern "C" int tarvelle_keyring_delete(const char* key, int timeOutMs, char* error,
                                       std::size_t errorSize) {
    auto* job = new QKeychain::DeletePasswordJob(Service);
    job->setKey(QString::fromUtf8(key));
    if (!RunJob(job, timeOutMs, error, errorSize)) return krFailed;
    const int result = ResultOf(job, error, errorSize);
    if (result == krDone) delete job;
    return result;
}
