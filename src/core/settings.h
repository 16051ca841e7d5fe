#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSettings>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <mutex>
#include <optional>

namespace rollagram::core {

// Every key the program keeps in its settings store.
namespace SettingsKey {
inline constexpr const char* hasSeenGuide = "hasSeenGuide";
inline constexpr const char* lastSelectionRegion = "lastSelectionRegion";
inline constexpr const char* ocrEngine = "ocr_engine";
inline constexpr const char* ocrRemoveLinebreaks = "ocr_remove_linebreaks";
inline constexpr const char* defaultFormat = "defaultFormat";
inline constexpr const char* defaultFormatMigrated = "defaultFormat.webpRemoved.migrated";
inline constexpr const char* launchAtLogin = "launchAtLogin";
// The folder the last image was saved to; the save dialog opens there.
inline constexpr const char* lastSaveFolder = "lastSaveFolder";
inline constexpr const char* stitchDebug = "rollagram.stitchDebug";
// The online OCR service URL (a setting so tests can point it at a loopback server).
inline constexpr const char* ocrSpaceURL = "ocr_space_url";
// The desktop portal's tokens that let the next screen-cast (or remote-desktop) session start
// without asking the user again. Secrets of a kind: never logged.
inline constexpr const char* portalCastRestoreToken = "waylandPortal.castRestoreToken";
inline constexpr const char* portalInputRestoreToken = "waylandPortal.inputRestoreToken";
// "hotkey_1" ... "hotkey_5"
QString hotkey(int slot);
}  // namespace SettingsKey

namespace OcrEngineValue {
inline constexpr const char* vision = "VISION_OFFLINE";
inline constexpr const char* ocrSpace = "OCR_SPACE";
}  // namespace OcrEngineValue

enum class ImageFormat { png = 0, jpeg = 1, pdf = 2 };

// The per-user persistent key-value store (QSettings, ~/.config/rollagram/rollagram.conf).
// Typed reads give the type's zero value when a key is absent or holds something of another
// type; writes are visible to the next read at once. Safe to use from any thread.
class Settings {
 public:
  // The user's store.
  Settings();
  // A store in the given INI file (tests, or a profile directory).
  explicit Settings(const QString& iniPath);
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // The process-wide store; the user's store unless replaced with setShared().
  static Settings& shared();
  // Replaces the process-wide store (tests); pass nullptr to go back to the user's store.
  static void setShared(std::shared_ptr<Settings> settings);

  bool boolValue(const QString& key) const;
  qint64 integer(const QString& key) const;
  std::optional<QString> string(const QString& key) const;
  std::optional<QVariantMap> dictionary(const QString& key) const;
  std::optional<QByteArray> data(const QString& key) const;
  bool contains(const QString& key) const;

  void setBool(const QString& key, bool value);
  void setInteger(const QString& key, qint64 value);
  void setString(const QString& key, const QString& value);
  void setDictionary(const QString& key, const QVariantMap& value);
  void setData(const QString& key, const QByteArray& value);
  void remove(const QString& key);
  void clear();
  void sync();

  // Typed views of the table's keys, with the defaults the program applies after the read.
  bool hasSeenGuide() const { return boolValue(SettingsKey::hasSeenGuide); }
  // The last confirmed region, only when all of x, y, w, h are present and numeric.
  std::optional<QRectF> lastSelectionRegion() const;
  void setLastSelectionRegion(const QRectF& region);
  // "VISION_OFFLINE" unless "OCR_SPACE" is stored.
  QString ocrEngine() const;
  bool ocrRemoveLinebreaks() const { return boolValue(SettingsKey::ocrRemoveLinebreaks); }
  ImageFormat defaultFormat() const;
  bool stitchDebug() const { return boolValue(SettingsKey::stitchDebug); }
  QString ocrSpaceURL() const;

  // One-time start-up migration: a format of 2 stored by an earlier release (which meant a
  // format no longer offered) becomes PNG; once the flag is set nothing is read or written.
  void migrateDefaultFormat();

 private:
  QVariant read(const QString& key) const;
  void write(const QString& key, const QVariant& value);

  mutable std::mutex mutex_;
  std::unique_ptr<QSettings> store_;
};

inline constexpr const char* defaultOcrSpaceURL = "https://api.ocr.space/parse/image";

}  // namespace rollagram::core
