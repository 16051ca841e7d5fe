#include "editor/text_prompt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "core/log.h"
#include "editor/result_image_view.h"
#include "editor/result_window.h"
#include "pixel_checks.h"
#include "support/text_language.h"

namespace rollagram::editor {
namespace {

using test::filledImage;

void pressOn(QWidget* target, QPointF at) {
  QMouseEvent event(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// Answers the next text dialog with `answer` once it is running modally; records what it looked like.
struct DialogAnswer {
  bool seen = false;
  QSize fieldSize;
  QString initialText;
  bool fieldHasFocus = false;
  QStringList buttons;
  QString message;

  void answerNext(std::function<void(AnnotationTextDialog&)> answer) {
    QTimer::singleShot(0, [this, answer] {
      auto* dialog = qobject_cast<AnnotationTextDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      seen = true;
      fieldSize = dialog->field()->size();
      initialText = dialog->field()->text();
      fieldHasFocus = dialog->focusWidget() == dialog->field();
      buttons = {dialog->confirmButton()->text(), dialog->cancelButton()->text()};
      for (QLabel* label : dialog->findChildren<QLabel*>()) message += label->text();
      answer(*dialog);
    });
  }
};

struct TextWindow {
  AnnotationEditor editor;
  QImage original = filledImage(200, 150);
  ResultWindow window{editor, original, QRectF(0, 0, 1200, 800)};
  TextWindow() {
    window.show();
    window.applyZoom();
    window.selectAnnotationTool(403);
  }
};

TEST(AnnotationTextDialog, ConfirmedTextIsTrimmedOfSpacesAndTabsAndPlacedAtThePress) {
  const ::rollagram::test::ScopedTextLanguage chinese({"zh_CN"});
  TextWindow w;
  DialogAnswer dialog;
  dialog.answerNext([](AnnotationTextDialog& d) {
    d.field()->setText(QStringLiteral("\t 标签 ok  "));
    d.confirmButton()->click();
  });
  pressOn(w.window.imageView(), {30, 40});
  ASSERT_TRUE(dialog.seen);
  EXPECT_EQ(dialog.message, "输入文字");
  EXPECT_EQ(dialog.buttons, (QStringList{"确认", "取消"}));
  EXPECT_EQ(dialog.fieldSize, QSize(250, 24));
  EXPECT_EQ(dialog.initialText, "");
  EXPECT_TRUE(dialog.fieldHasFocus);
  // The press point is the label's top-left corner; image rows count from the bottom.
  EXPECT_EQ(w.editor.resultImage(), renderTextLabel(w.original, QStringLiteral("标签 ok"), {30, 110}, 1.0));
  EXPECT_EQ(w.editor.tool(), AnnotationTool::none);
  EXPECT_EQ(w.window.imageView()->cursor().shape(), Qt::ArrowCursor);
  // A label takes no snapshot.
  EXPECT_EQ(w.editor.undoDepth(), 0u);
}

TEST(AnnotationTextDialog, CancelledOrBlankAnswersLeaveTheImageAndEndTheTool) {
  const std::vector<std::pair<const char*, std::function<void(AnnotationTextDialog&)>>> answers = {
      {"cancel with text typed",
       [](AnnotationTextDialog& d) {
         d.field()->setText("kept out");
         d.cancelButton()->click();
       }},
      {"escape", [](AnnotationTextDialog& d) { d.reject(); }},
      {"confirm blanks only",
       [](AnnotationTextDialog& d) {
         d.field()->setText(" \t ");
         d.confirmButton()->click();
       }},
  };
  for (const auto& [name, answer] : answers) {
    SCOPED_TRACE(name);
    TextWindow w;
    DialogAnswer dialog;
    dialog.answerNext(answer);
    pressOn(w.window.imageView(), {30, 40});
    ASSERT_TRUE(dialog.seen);
    EXPECT_EQ(w.editor.resultImage(), w.original);
    EXPECT_EQ(w.editor.tool(), AnnotationTool::none);
    EXPECT_EQ(w.window.imageView()->cursor().shape(), Qt::ArrowCursor);
  }
}

TEST(AnnotationTextDialog, WithoutAnImageThePressIsRefusedWithTheGuardLine) {
  core::Log::Capture capture;
  AnnotationEditor editor;
  ResultWindow window(editor, QImage(), QRectF(0, 0, 1200, 800));
  window.show();
  window.selectAnnotationTool(403);
  DialogAnswer dialog;
  dialog.answerNext([](AnnotationTextDialog& d) { d.reject(); });
  pressOn(window.imageView(), {5, 5});
  QApplication::processEvents();
  EXPECT_FALSE(dialog.seen);
  EXPECT_TRUE(capture.contains("[rollagram] text: guard failed img=N iv=Y"));
  EXPECT_FALSE(capture.containsPrefix("[rollagram] text: windowPt="));
}

}  // namespace
}  // namespace rollagram::editor
