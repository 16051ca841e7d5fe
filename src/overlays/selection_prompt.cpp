#include "overlays/selection_prompt.h"

#include "core/texts.h"

namespace rollagram::overlays {

SelectionPrompt SelectionPrompt::scrolling() {
  return {core::L("selection.hint"),
          core::L("selection.sub"),
          core::L("selection.startCapture"),
          core::L("selection.hint.adjusting"),
          true,
          true};
}

SelectionPrompt SelectionPrompt::region() {
  return {core::L("selection.region.hint"),
          core::L("selection.region.sub"),
          core::L("selection.region.confirm"),
          core::L("selection.region.adjusting"),
          true,
          false};
}

SelectionPrompt SelectionPrompt::ocr() {
  return {core::L("selection.ocr.hint"),
          core::L("selection.region.sub"),
          core::L("selection.ocr.confirm"),
          core::L("selection.ocr.adjusting"),
          false,
          false};
}

SelectionPrompt SelectionPrompt::gif() {
  return {core::L("selection.gif.hint"),
          core::L("selection.region.sub"),
          core::L("selection.gif.confirm"),
          core::L("selection.gif.adjusting"),
          false,
          false};
}

}  // namespace rollagram::overlays
