#include "core/settings.h"

#include <sys/stat.h>

#include <QFile>
#include <QMetaType>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>

namespace rollagram::core {

QString SettingsKey::hotkey(int slot) { return QStringLiteral("hotkey_%1").arg(slot); }

namespace {

std::mutex& sharedMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<Settings>& sharedInstance() {
  static std::shared_ptr<Settings> instance;
  return instance;
}

bool isNumeric(const QVariant& value) {
  if (!value.isValid()) return false;
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    case QMetaType::QString: {
      bool ok = false;
      value.toString().toDouble(&ok);
      return ok;
    }
    default:
      return false;
  }
}

// The settings file, unless something that is not a regular file stands in its place (a FIFO
// would block the first read for ever, a device would be read or written): then the settings
// live in memory for this run, and standard error says why in one line.
std::unique_ptr<QSettings> openStore(const QString& iniPath) {
  struct stat info {};
  if (::stat(QFile::encodeName(iniPath).constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
    std::fprintf(stderr, "rollagram: %s is not a regular file; settings are neither read nor saved\n",
                 QFile::encodeName(iniPath).constData());
    // A name that cannot be opened: QSettings keeps the values in memory only.
    return std::make_unique<QSettings>(QStringLiteral("/dev/null/rollagram.conf"), QSettings::IniFormat);
  }
  return std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
}

}  // namespace

Settings::Settings()
    : store_(openStore(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                       QStringLiteral("/rollagram/rollagram.conf"))) {}

Settings::Settings(const QString& iniPath) : store_(openStore(iniPath)) {}

Settings::~Settings() = default;

Settings& Settings::shared() {
  std::lock_guard lock(sharedMutex());
  auto& instance = sharedInstance();
  if (!instance) instance = std::make_shared<Settings>();
  return *instance;
}

void Settings::setShared(std::shared_ptr<Settings> settings) {
  std::lock_guard lock(sharedMutex());
  sharedInstance() = std::move(settings);
}

QVariant Settings::read(const QString& key) const {
  std::lock_guard lock(mutex_);
  return store_->value(key);
}

void Settings::write(const QString& key, const QVariant& value) {
  std::lock_guard lock(mutex_);
  store_->setValue(key, value);
}

bool Settings::contains(const QString& key) const {
  std::lock_guard lock(mutex_);
  return store_->contains(key);
}

bool Settings::boolValue(const QString& key) const {
  const QVariant value = read(key);
  if (!value.isValid()) return false;
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  // INI files keep every value as text.
  const QString text = value.toString().trimmed().toLower();
  if (text == QLatin1String("true") || text == QLatin1String("yes")) return true;
  bool ok = false;
  const double number = text.toDouble(&ok);
  return ok && number != 0;
}

qint64 Settings::integer(const QString& key) const {
  const QVariant value = read(key);
  if (!value.isValid()) return 0;
  bool ok = false;
  const qint64 number = value.toLongLong(&ok);
  if (ok) return number;
  const double real = value.toString().toDouble(&ok);
  return ok ? static_cast<qint64>(real) : 0;
}

std::optional<QString> Settings::string(const QString& key) const {
  const QVariant value = read(key);
  if (!value.isValid() || !value.canConvert<QString>() || value.typeId() == QMetaType::QVariantMap) return std::nullopt;
  return value.toString();
}

std::optional<QVariantMap> Settings::dictionary(const QString& key) const {
  const QVariant value = read(key);
  if (!value.isValid() || value.typeId() != QMetaType::QVariantMap) return std::nullopt;
  return value.toMap();
}

std::optional<QByteArray> Settings::data(const QString& key) const {
  const QVariant value = read(key);
  if (!value.isValid()) return std::nullopt;
  if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
  if (value.typeId() == QMetaType::QString) return value.toString().toUtf8();
  return std::nullopt;
}

void Settings::setBool(const QString& key, bool value) { write(key, value); }
void Settings::setInteger(const QString& key, qint64 value) { write(key, value); }
void Settings::setString(const QString& key, const QString& value) { write(key, value); }
void Settings::setDictionary(const QString& key, const QVariantMap& value) { write(key, value); }
void Settings::setData(const QString& key, const QByteArray& value) { write(key, value); }

void Settings::remove(const QString& key) {
  std::lock_guard lock(mutex_);
  store_->remove(key);
}

void Settings::clear() {
  std::lock_guard lock(mutex_);
  store_->clear();
}

void Settings::sync() {
  std::lock_guard lock(mutex_);
  store_->sync();
}

std::optional<QRectF> Settings::lastSelectionRegion() const {
  const auto entries = dictionary(SettingsKey::lastSelectionRegion);
  if (!entries) return std::nullopt;
  const char* names[] = {"x", "y", "w", "h"};
  double values[4] = {};
  for (int i = 0; i < 4; ++i) {
    const QVariant value = entries->value(QLatin1String(names[i]));
    if (!isNumeric(value)) return std::nullopt;
    values[i] = value.toDouble();
  }
  return QRectF(values[0], values[1], values[2], values[3]);
}

void Settings::setLastSelectionRegion(const QRectF& region) {
  setDictionary(SettingsKey::lastSelectionRegion, QVariantMap{{QStringLiteral("x"), region.x()},
                                                              {QStringLiteral("y"), region.y()},
                                                              {QStringLiteral("w"), region.width()},
                                                              {QStringLiteral("h"), region.height()}});
}

QString Settings::ocrEngine() const {
  const auto value = string(SettingsKey::ocrEngine);
  if (value && *value == QLatin1String(OcrEngineValue::ocrSpace)) return QString::fromLatin1(OcrEngineValue::ocrSpace);
  return QString::fromLatin1(OcrEngineValue::vision);
}

ImageFormat Settings::defaultFormat() const {
  switch (integer(SettingsKey::defaultFormat)) {
    case 1:
      return ImageFormat::jpeg;
    case 2:
      return ImageFormat::pdf;
    default:
      return ImageFormat::png;
  }
}

QString Settings::ocrSpaceURL() const {
  const auto value = string(SettingsKey::ocrSpaceURL);
  return value && !value->isEmpty() ? *value : QString::fromLatin1(defaultOcrSpaceURL);
}

void Settings::migrateDefaultFormat() {
  if (boolValue(SettingsKey::defaultFormatMigrated)) return;
  if (integer(SettingsKey::defaultFormat) == 2) setInteger(SettingsKey::defaultFormat, 0);
  setBool(SettingsKey::defaultFormatMigrated, true);
}

}  // namespace rollagram::core
