#pragma once

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/settings.h"
#include "editor/annotation_editor.h"
#include "editor/crop_overlay.h"

class QButtonGroup;
class QLabel;
class QMimeData;
class QScrollArea;
class QToolButton;
class QPushButton;

namespace rollagram::editor {

class ResultImageView;

// The window that shows a result under a toolbar of zoom, crop, mosaic, annotation and output
// actions. The editing state lives in the AnnotationEditor it is given; each window starts
// without a tool, and the active tool's (or mosaic's) button is shown pressed.
class ResultWindow : public QWidget {
  Q_OBJECT

 public:
  // `visibleFrame` is the screen area the window is sized from and centred in (none: 1440 × 900).
  ResultWindow(AnnotationEditor& editor, const QImage& image, std::optional<QRectF> visibleFrame,
               QWidget* parent = nullptr);
  ~ResultWindow() override;

  double zoom() const { return zoom_; }
  QString zoomLabelText() const;
  QString lineWidthLabelText() const;
  ResultImageView* imageView() const { return imageView_; }
  QScrollArea* scrollArea() const { return scrollArea_; }
  // The toolbar button with this tag and tooltip key order (tests and the coordinator).
  QList<QToolButton*> toolButtons() const { return toolButtons_; }

  void zoomInResult();
  void zoomOutResult();
  void fitResult();
  void applyZoom();
  void undoEdit();
  void redoEdit();
  void copyResult();
  void selectAnnotationTool(int tag);
  void toggleMosaic();
  void setLineWidth(int width);
  // After the image changed size (a crop): new title and a fitting zoom.
  void refreshResultImage();
  void beginCrop();
  // The overlay's confirmation: `rect` in image pixels, origin top-left. False when it misses the image.
  bool applyCrop(const QRectF& rect);
  void cancelCrop();
  CropOverlay* cropOverlay() const { return cropOverlay_; }
  // The crop's Cancel and Confirm buttons, shown while a crop is in progress.
  QPushButton* cropCancelButton() const { return cropCancelButton_; }
  QPushButton* cropConfirmButton() const { return cropConfirmButton_; }
  // The save flow: asks where and in which format, writes, and closes the window once written.
  void saveResult();
  // What a drag-out carries; its temporary PNG file lives until the window closes.
  std::unique_ptr<QMimeData> dragOutData();
  QStringList dragFiles() const { return dragFiles_; }
  // Deletes the temporary files earlier drags left behind.
  void removeDragFiles();

  // Output and flows the coordinator provides.
  std::function<void(const QImage&)> onPin;
  // Asks for the file to save to and its format (default: a file dialog); nullopt when cancelled.
  std::function<std::optional<std::pair<QString, core::ImageFormat>>()> savePrompt;
  // Asks for a label's text; nullopt when cancelled.
  std::function<std::optional<QString>()> textPrompt;
  // Tells the user that an action failed: what failed and why, one line each (default: a
  // warning dialog over the window).
  std::function<void(const QString& message, const QString& reason)> reportProblem;
  // Where drag-out files are written (default: the system's temporary folder).
  QString dragFolder;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Escape closes the window (a crop in progress takes it first).
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* buildToolbar();
  QWidget* buildCropBar();
  void placeCropBar();
  // Checks the button of the active tool or mosaic, and none when neither is on.
  void syncToolButtons();
  void handleMouse(int kind, QPointF p);
  void promptForAnnotationText(QPointF viewPoint);
  void showImage(std::optional<QRect> changed = std::nullopt);
  void updateCursor();
  void tellProblem(const QString& message, const QString& reason);

  AnnotationEditor& editor_;
  double zoom_ = 1.0;
  QScrollArea* scrollArea_ = nullptr;
  QWidget* document_ = nullptr;
  ResultImageView* imageView_ = nullptr;
  QLabel* zoomLabel_ = nullptr;
  QLabel* lineWidthLabel_ = nullptr;
  QToolButton* colorWell_ = nullptr;
  QList<QToolButton*> toolButtons_;
  QButtonGroup* toolGroup_ = nullptr;
  QWidget* cropBar_ = nullptr;
  QPushButton* cropCancelButton_ = nullptr;
  QPushButton* cropConfirmButton_ = nullptr;
  QPointer<CropOverlay> cropOverlay_;
  QStringList dragFiles_;
};

}  // namespace rollagram::editor
