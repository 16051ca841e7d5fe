#include "editor/result_window.h"

#include "editor/symbol_button.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCursor>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>

#include "core/icons.h"
#include "core/log.h"
#include "core/texts.h"
#include "editor/output.h"
#include "editor/result_geometry.h"
#include "editor/result_image_view.h"
#include "editor/save_dialog.h"
#include "editor/text_prompt.h"

namespace rollagram::editor {

namespace {

struct ToolbarItem {
  core::Glyph glyph;
  const char* tooltipKey;
  int tag;
};

constexpr int mosaicTag = 300;

QFont monospacedDigits(int pixelSize) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace

ResultWindow::ResultWindow(AnnotationEditor& editor, const QImage& image, std::optional<QRectF> visibleFrame,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), dragFolder(QDir::tempPath()), editor_(editor) {
  setWindowTitle(QStringLiteral("rollagram"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  editor_.openResult(image);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QWidget* toolbar = buildToolbar();
  layout->addWidget(toolbar);

  scrollArea_ = new QScrollArea(this);
  scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scrollArea_->setWidgetResizable(false);

  // The window fits the image at natural size (the toolbar's width at least, 90 % of the screen
  // at most) and opens in the middle of the screen.
  const QRectF screen = visibleFrame.value_or(QRectF(0, 0, 1440, 900));
  const int frame = 2 * scrollArea_->frameWidth();
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const ResultWindowFit fit = resultWindowFit(image.size(), screen.size(), toolbar->minimumSizeHint().width(),
                                              int(resultToolbarHeight) + frame, scrollBar);
  resize(fit.size);
  move(screen.topLeft().toPoint() +
       QPoint(int(screen.width() - fit.size.width()) / 2, int(screen.height() - fit.size.height()) / 2));
  zoom_ = fit.zoom;
  document_ = new QWidget;
  imageView_ = new ResultImageView(document_);
  imageView_->setImage(&editor_.resultImage());
  imageView_->onMouse = [this](ResultImageView::Mouse kind, QPointF p) { handleMouse(int(kind), p); };
  imageView_->dragOutAllowed = [this] { return editor_.tool() == AnnotationTool::none && !editor_.mosaicMode(); };
  imageView_->onDragOut = [this] {
    auto* drag = new QDrag(imageView_);
    auto mime = dragOutData();
    if (!mime) {
      tellProblem(core::L("drag.failed"), core::L("save.encodeFailed").replace(QStringLiteral("%@"), "PNG"));
      return;
    }
    drag->setMimeData(mime.release());
    drag->exec(Qt::CopyAction);
  };
  scrollArea_->setWidget(document_);
  scrollArea_->viewport()->installEventFilter(this);
  layout->addWidget(scrollArea_, 1);

  auto* undo = new QShortcut(QKeySequence::Undo, this);
  connect(undo, &QShortcut::activated, this, &ResultWindow::undoEdit);
  auto* redo = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this);
  connect(redo, &QShortcut::activated, this, &ResultWindow::redoEdit);
  auto* copyKey = new QShortcut(QKeySequence::Copy, this);
  connect(copyKey, &QShortcut::activated, this, &ResultWindow::copyResult);

  cropBar_ = buildCropBar();

  applyZoom();
  updateCursor();
}

QWidget* ResultWindow::buildCropBar() {
  // Real buttons over the bottom of the visible image, so they stay in view and keep their
  // labels whatever the crop rectangle's place in a document taller than the window.
  auto* bar = new QFrame(scrollArea_);
  bar->setObjectName(QStringLiteral("cropBar"));
  bar->setAutoFillBackground(true);
  bar->setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(8);
  cropCancelButton_ = new QPushButton(core::L("crop.cancel"), bar);
  // The title's pictograph is drawn as an icon: no emoji font is needed.
  const core::SymbolText confirm = core::splitLeadingSymbol(core::L("crop.confirm"));
  cropConfirmButton_ = new QPushButton(confirm.text, bar);
  if (confirm.hasGlyph) cropConfirmButton_->setIcon(core::drawnIcon(confirm.glyph));
  connect(cropCancelButton_, &QPushButton::clicked, this, &ResultWindow::cancelCrop);
  connect(cropConfirmButton_, &QPushButton::clicked, this, [this] {
    if (cropOverlay_) cropOverlay_->confirmCrop();
  });
  for (QPushButton* button : {cropCancelButton_, cropConfirmButton_}) {
    // Room around the title (and the icon) beyond the style's tight fit.
    button->setMinimumWidth(button->sizeHint().width() + 12);
    row->addWidget(button);
  }
  bar->hide();
  return bar;
}

void ResultWindow::placeCropBar() {
  if (cropBar_ == nullptr) return;
  cropBar_->adjustSize();
  const QRect viewport = scrollArea_->viewport()->geometry();
  cropBar_->move(viewport.center().x() - cropBar_->width() / 2, viewport.bottom() - cropBar_->height() - 12);
}

void ResultWindow::syncToolButtons() {
  // Unchecking the last checked button of an exclusive group needs the group open for a moment.
  toolGroup_->setExclusive(false);
  for (QAbstractButton* button : toolGroup_->buttons()) {
    const int tag = button->property("tag").toInt();
    const bool active = editor_.mosaicMode() ? tag == mosaicTag
                                             : editor_.tool() != AnnotationTool::none &&
                                                   tag == annotationToolTagBase + int(editor_.tool());
    button->setChecked(active);
  }
  toolGroup_->setExclusive(true);
}

QWidget* ResultWindow::buildToolbar() {
  auto* bar = new QWidget(this);
  bar->setFixedHeight(int(resultToolbarHeight));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 0, 12, 0);
  auto* left = new QHBoxLayout;
  left->setSpacing(4);
  auto* right = new QHBoxLayout;
  right->setSpacing(8);
  row->addLayout(left);
  row->addStretch(1);
  row->addLayout(right);

  auto symbolButton = [&](const ToolbarItem& item, auto action) {
    QToolButton* button = makeSymbolButton(bar, item.glyph, item.tooltipKey);
    button->setProperty("tag", item.tag);
    button->setFixedSize(32, 28);
    connect(button, &QToolButton::clicked, this, action);
    toolButtons_.append(button);
    left->addWidget(button);
    return button;
  };
  auto separator = [&] {
    auto* line = new QFrame(bar);
    line->setFrameShape(QFrame::VLine);
    line->setFixedSize(1, 20);
    left->addWidget(line);
  };

  symbolButton({core::Glyph::zoomOut, "tool.zoomOut", 0}, [this] { zoomOutResult(); });
  zoomLabel_ = new QLabel(bar);
  zoomLabel_->setFont(monospacedDigits(12));
  zoomLabel_->setAlignment(Qt::AlignCenter);
  zoomLabel_->setFixedWidth(48);
  left->addWidget(zoomLabel_);
  symbolButton({core::Glyph::zoomIn, "tool.zoomIn", 0}, [this] { zoomInResult(); });
  symbolButton({core::Glyph::fit, "tool.fit", 0}, [this] { fitResult(); });
  separator();
  symbolButton({core::Glyph::crop, "tool.crop", 0}, [this] { beginCrop(); });
  toolGroup_ = new QButtonGroup(this);
  auto toolButton = [&](QToolButton* button) {
    button->setCheckable(true);
    toolGroup_->addButton(button);
  };
  toolButton(symbolButton({core::Glyph::mosaic, "tool.mosaic", mosaicTag}, [this] {
    if (!editor_.mosaicMode()) toggleMosaic();
    syncToolButtons();
  }));
  separator();
  const ToolbarItem tools[] = {
      {core::Glyph::arrow, "tool.arrow", 401},    {core::Glyph::rectangle, "tool.rect", 402},
      {core::Glyph::ellipse, "tool.circle", 405}, {core::Glyph::line, "tool.line", 406},
      {core::Glyph::pencil, "tool.pencil", 404},  {core::Glyph::text, "tool.text", 403},
      {core::Glyph::number, "tool.number", 407},
  };
  for (const auto& tool : tools) {
    const int tag = tool.tag;
    toolButton(symbolButton(tool, [this, tag] { selectAnnotationTool(tag); }));
  }
  for (int tag = 0; tag < 4; ++tag) {
    auto* swatch = new QToolButton(bar);
    swatch->setProperty("tag", tag);
    swatch->setFixedSize(20, 20);
    swatch->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 4px; }")
                              .arg(presetColor(tag)->name()));
    connect(swatch, &QToolButton::clicked, this, [this, tag] {
      editor_.selectPresetColor(tag);
      colorWell_->setStyleSheet(QStringLiteral("QToolButton { background: %1; }").arg(editor_.color().name()));
    });
    left->addWidget(swatch);
  }
  colorWell_ = new QToolButton(bar);
  colorWell_->setFixedSize(32, 28);
  colorWell_->setStyleSheet(QStringLiteral("QToolButton { background: %1; }").arg(editor_.color().name()));
  connect(colorWell_, &QToolButton::clicked, this, [this] {
    const QColor chosen = QColorDialog::getColor(editor_.color(), this);
    if (!chosen.isValid()) return;
    editor_.setColor(chosen);
    colorWell_->setStyleSheet(QStringLiteral("QToolButton { background: %1; }").arg(chosen.name()));
  });
  left->addWidget(colorWell_);
  QToolButton* widthButton = symbolButton({core::Glyph::lineWidth, "tool.lineWidth", 0}, [] {});
  connect(widthButton, &QToolButton::clicked, this, [this] {
    QMenu menu(this);
    for (const auto& choice : lineWidthChoices()) {
      QAction* action = menu.addAction(choice.title);
      action->setCheckable(true);
      action->setChecked(choice.width == int(editor_.lineWidth()));
      const int width = choice.width;
      connect(action, &QAction::triggered, this, [this, width] { setLineWidth(width); });
    }
    // A context menu for the click: it opens where the pointer is.
    menu.exec(QCursor::pos());
  });
  lineWidthLabel_ = new QLabel(lineWidthLabel(editor_.lineWidth()), bar);
  lineWidthLabel_->setFont(monospacedDigits(11));
  lineWidthLabel_->setFixedWidth(32);
  left->addWidget(lineWidthLabel_);
  separator();
  symbolButton({core::Glyph::pin, "toolbar.pin", 0}, [this] {
    if (onPin && !editor_.resultImage().isNull()) onPin(editor_.resultImage());
  });

  auto* copy = new QPushButton(core::L("toolbar.copy"), bar);
  connect(copy, &QPushButton::clicked, this, &ResultWindow::copyResult);
  auto* save = new QPushButton(core::L("result.save"), bar);
  save->setDefault(true);
  save->setAutoDefault(true);
  connect(save, &QPushButton::clicked, this, &ResultWindow::saveResult);
  auto* saveKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
  connect(saveKey, &QShortcut::activated, this, [this, save] {
    // While a crop is shown, Return confirms the crop instead.
    if (cropOverlay_) {
      cropOverlay_->confirmCrop();
    } else {
      save->click();
    }
  });
  right->addWidget(copy);
  right->addWidget(save);
  return bar;
}

QString ResultWindow::zoomLabelText() const { return zoomLabel_->text(); }

QString ResultWindow::lineWidthLabelText() const { return lineWidthLabel_->text(); }

void ResultWindow::applyZoom() {
  const QImage& image = editor_.resultImage();
  if (image.isNull()) return;
  const QSizeF visible = scrollArea_->viewport()->size();
  const ZoomLayout layout = zoomLayout(QSizeF(image.size()), zoom_, visible);
  document_->resize(layout.documentSize.toSize());
  // The layout has y up; widgets have y down.
  const QRectF frame = layout.imageFrame;
  imageView_->setGeometry(qRound(frame.x()), qRound(layout.documentSize.height() - frame.y() - frame.height()),
                          qRound(frame.width()), qRound(frame.height()));
  editor_.setView(frame.size(), zoom_);
  zoomLabel_->setText(editor::zoomLabelText(zoom_));
}

void ResultWindow::zoomInResult() {
  if (cropOverlay_) return;  // the overlay's rectangle is laid out for the current zoom
  zoom_ = zoomedIn(zoom_);
  applyZoom();
}

void ResultWindow::zoomOutResult() {
  if (cropOverlay_) return;
  zoom_ = zoomedOut(zoom_);
  applyZoom();
}

void ResultWindow::fitResult() {
  if (cropOverlay_) return;
  zoom_ = fittingZoom(scrollArea_->viewport()->width(), editor_.resultImage().width());
  applyZoom();
}

void ResultWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (imageView_ != nullptr) applyZoom();
  placeCropBar();
}

bool ResultWindow::eventFilter(QObject* watched, QEvent* event) {
  // The viewport gets its size after the window's own resize when the window is first shown (and
  // larger than asked for when the toolbar needs it): the image is centred again for that size.
  if (watched == scrollArea_->viewport() && event->type() == QEvent::Resize && imageView_ != nullptr) {
    applyZoom();
    placeCropBar();
  }
  return QWidget::eventFilter(watched, event);
}

void ResultWindow::refreshResultImage() {
  if (editor_.resultImage().isNull()) return;
  setWindowTitle(resultWindowTitle(editor_.resultImage().size()));
  fitResult();
}

void ResultWindow::beginCrop() {
  if (editor_.resultImage().isNull()) return;
  editor_.endToolsForCrop();
  syncToolButtons();
  updateCursor();
  cancelCrop();
  fitResult();
  auto* overlay = new CropOverlay(document_, editor_.resultImage().size(), zoom_, imageView_->geometry());
  overlay->onConfirm = [window = QPointer<ResultWindow>(this)](const QRectF& rect) {
    if (window) window->applyCrop(rect);
  };
  overlay->onCancel = [window = QPointer<ResultWindow>(this)] {
    if (window) window->cancelCrop();
  };
  overlay->show();
  overlay->raise();
  overlay->setFocus();
  cropOverlay_ = overlay;
  placeCropBar();
  cropBar_->show();
  cropBar_->raise();
}

bool ResultWindow::applyCrop(const QRectF& rect) {
  if (!editor_.crop(rect)) return false;
  cancelCrop();
  showImage();
  refreshResultImage();
  return true;
}

void ResultWindow::cancelCrop() {
  if (cropOverlay_) {
    cropOverlay_->hide();
    cropOverlay_->deleteLater();
    cropOverlay_ = nullptr;
  }
  if (cropBar_ != nullptr) cropBar_->hide();
}

void ResultWindow::saveResult() {
  const QImage image = editor_.resultImage();
  if (image.isNull()) return;
  std::optional<std::pair<QString, core::ImageFormat>> target;
  if (savePrompt) {
    target = savePrompt();
  } else {
    target = askImageSaveTarget(this);
  }
  if (!target) return;
  // A failed write keeps the window, so the edited image is not lost with it.
  QString problem;
  if (writeImageFile(image, target->first, target->second, &problem)) {
    hide();
  } else {
    tellProblem(core::L("save.failed"), problem);
  }
}

void ResultWindow::tellProblem(const QString& message, const QString& reason) {
  if (reportProblem) {
    reportProblem(message, reason);
    return;
  }
  QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::Ok, this);
  box.setInformativeText(reason);
  box.exec();
}

ResultWindow::~ResultWindow() { removeDragFiles(); }

void ResultWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ResultWindow::closeEvent(QCloseEvent* event) {
  removeDragFiles();
  QWidget::closeEvent(event);
}

std::unique_ptr<QMimeData> ResultWindow::dragOutData() {
  auto mime = dragMimeData(editor_.resultImage(), dragFolder);
  if (mime && mime->hasUrls()) dragFiles_.append(mime->urls().first().toLocalFile());
  return mime;
}

void ResultWindow::removeDragFiles() {
  for (const QString& path : std::as_const(dragFiles_)) QFile::remove(path);
  dragFiles_.clear();
}

void ResultWindow::showImage(std::optional<QRect> changed) {
  imageView_->setImage(&editor_.resultImage());
  imageView_->setOverlay(editor_.preview().pixels, editor_.preview().rect);
  imageView_->imageChanged(changed);
}

void ResultWindow::handleMouse(int kind, QPointF p) {
  const auto mouse = AnnotationEditor::Mouse(kind);
  if (editor_.mosaicMode()) {
    if (mouse == AnnotationEditor::Mouse::drag) {
      if (auto changed = editor_.applyMosaic(p)) showImage(changed);
    }
    return;
  }
  if (editor_.tool() == AnnotationTool::text) {
    if (mouse == AnnotationEditor::Mouse::press) promptForAnnotationText(p);
    return;
  }
  if (auto changed = editor_.handleMouse(mouse, p)) showImage(changed);
}

void ResultWindow::promptForAnnotationText(QPointF viewPoint) {
  const QImage& image = editor_.resultImage();
  if (image.isNull() || imageView_ == nullptr) {
    core::Log::system(core::format("[rollagram] text: guard failed img=%s iv=%s", image.isNull() ? "N" : "Y",
                                   imageView_ == nullptr ? "N" : "Y"));
    return;
  }
  core::Log::system(core::format("[rollagram] text: windowPt=%.0f,%.0f viewPt=%.0f,%.0f zoom=%.2f imgSize=%dx%d",
                                 viewPoint.x() + imageView_->x(), viewPoint.y(), viewPoint.x(), viewPoint.y(), zoom_,
                                 image.width(), image.height()));
  std::optional<QString> answer;
  if (textPrompt) {
    answer = textPrompt();
  } else {
    answer = AnnotationTextDialog::ask(this);
  }
  if (editor_.placeText(viewPoint, answer)) showImage();
  syncToolButtons();
  updateCursor();
}

void ResultWindow::undoEdit() {
  if (editor_.undoEdit()) showImage();
}

void ResultWindow::redoEdit() {
  if (editor_.redoEdit()) showImage();
}

void ResultWindow::copyResult() {
  if (editor_.resultImage().isNull()) return;
  if (!copyImageToClipboard(editor_.resultImage(), QGuiApplication::clipboard())) {
    tellProblem(core::L("copy.failed"), core::L("save.encodeFailed").replace(QStringLiteral("%@"), "PNG"));
  }
}

void ResultWindow::selectAnnotationTool(int tag) {
  // The active tool's button pressed again keeps the tool: it stays pressed, as it shows.
  const bool active = !editor_.mosaicMode() && editor_.tool() != AnnotationTool::none &&
                      tag == annotationToolTagBase + int(editor_.tool());
  if (!active) editor_.selectToolByTag(tag);
  syncToolButtons();
  updateCursor();
}

void ResultWindow::toggleMosaic() {
  editor_.toggleMosaic();
  syncToolButtons();
  updateCursor();
}

void ResultWindow::setLineWidth(int width) {
  editor_.setLineWidth(width);
  lineWidthLabel_->setText(lineWidthLabel(width));
}

void ResultWindow::updateCursor() {
  if (editor_.mosaicMode()) {
    imageView_->setCursor(Qt::PointingHandCursor);
    return;
  }
  switch (editor_.tool()) {
    case AnnotationTool::none:
      imageView_->setCursor(Qt::ArrowCursor);
      break;
    case AnnotationTool::text:
      imageView_->setCursor(Qt::IBeamCursor);
      break;
    default:
      imageView_->setCursor(Qt::CrossCursor);
      break;
  }
}

}  // namespace rollagram::editor
