#include "ocr/api_key.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <memory>

namespace rollagram::ocr {

namespace {

const QString kKeyringService = QStringLiteral("rollagram");
const QString kKeyringKey = QStringLiteral("ocr_space_api_key");

}  // namespace

void readApiKey(std::function<void(QString key)> completion, int waitMs) {
  const QString fromEnvironment = qEnvironmentVariable(kApiKeyEnvironment).trimmed();
  if (!fromEnvironment.isEmpty()) {
    QTimer::singleShot(0, [completion = std::move(completion), fromEnvironment]() { completion(fromEnvironment); });
    return;
  }
  // The keyring answers over D-Bus; without a session bus or keyring daemon the job may fail at
  // once or never, so the answer is awaited for a bounded time only.
  auto finished = std::make_shared<bool>(false);
  auto finish = [finished, completion = std::move(completion)](const QString& key) {
    if (*finished) return;
    *finished = true;
    completion(key);
  };
  auto* job = new QKeychain::ReadPasswordJob(kKeyringService);
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(kKeyringKey);
  QObject::connect(job, &QKeychain::Job::finished, [finish](QKeychain::Job* done) {
    const auto* read = static_cast<QKeychain::ReadPasswordJob*>(done);
    finish(read->error() == QKeychain::NoError ? read->textData().trimmed() : QString());
  });
  QTimer::singleShot(waitMs, [finish]() { finish(QString()); });
  job->start();
}

QString readApiKeyNow(int waitMs) {
  QEventLoop loop;
  auto key = std::make_shared<QString>();
  auto done = std::make_shared<bool>(false);
  readApiKey(
      [key, done, &loop](QString value) {
        *key = std::move(value);
        *done = true;
        loop.quit();
      },
      waitMs);
  if (!*done) loop.exec();
  return *key;
}

void writeApiKey(const QString& key, std::function<void(QString error)> completion) {
  QKeychain::Job* job = nullptr;
  if (key.trimmed().isEmpty()) {
    auto* remove = new QKeychain::DeletePasswordJob(kKeyringService);
    job = remove;
  } else {
    auto* write = new QKeychain::WritePasswordJob(kKeyringService);
    write->setTextData(key.trimmed());
    job = write;
  }
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(kKeyringKey);
  QObject::connect(job, &QKeychain::Job::finished, [completion = std::move(completion)](QKeychain::Job* done) {
    const bool ok = done->error() == QKeychain::NoError || done->error() == QKeychain::EntryNotFound;
    if (completion) completion(ok ? QString() : done->errorString());
  });
  job->start();
}

}  // namespace rollagram::ocr
