// On-device recognition of a 1000×600 screenshot of prose at 1x: time per image and the character
// error rate (counter "CER"). The variants show what each preparation step and the language set
// cost or gain.
#include <benchmark/benchmark.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "ocr/screen_text.h"
#include "ocr/tesseract_engine.h"

namespace {

using rollagram::ocr::EngineOptions;
using rollagram::ocr::Preparation;
using rollagram::ocr::testing::Theme;

void recognizeScreenshot(benchmark::State& state, Theme theme, EngineOptions options) {
  const rollagram::ocr::testing::ScreenText screen = rollagram::ocr::testing::renderScreenshot(theme);
  rollagram::ocr::recognizeLines(screen.image, options);  // loads the languages outside the timing
  double cer = 0;
  for (auto _ : state) {
    const rollagram::ocr::LineRecognition result = rollagram::ocr::recognizeLines(screen.image, options);
    QStringList lines;
    for (const QString& line : result.lines) lines << line;
    cer = rollagram::ocr::testing::characterErrorRate(screen.text, lines.join(QLatin1Char('\n')));
  }
  state.counters["CER"] = cer;
}

// Three lines at each of 10, 11, 12 and 13 px, one image per size: the sizes of menus, status bars
// and dense editors, where the preparation matters most. CER over all of them together.
void recognizeSmallText(benchmark::State& state, Theme theme, EngineOptions options) {
  const QStringList lines{QStringLiteral("The quick brown fox jumps over the lazy dog."),
                          QStringLiteral("Invoice 2024-07: total $1,234.56 (paid by card)"),
                          QStringLiteral("Open Settings > Network and choose Wi-Fi.")};
  std::vector<rollagram::ocr::testing::ScreenText> screens;
  for (int pixelSize : {10, 11, 12, 13})
    screens.push_back(rollagram::ocr::testing::renderLines(lines, pixelSize, theme));
  rollagram::ocr::recognizeLines(screens.front().image, options);
  double cer = 0;
  for (auto _ : state) {
    QString expected;
    QString recognized;
    for (const auto& screen : screens) {
      const rollagram::ocr::LineRecognition result = rollagram::ocr::recognizeLines(screen.image, options);
      expected += screen.text + QLatin1Char('\n');
      for (const QString& line : result.lines) recognized += line + QLatin1Char('\n');
    }
    cer = rollagram::ocr::testing::characterErrorRate(expected, recognized);
  }
  state.counters["CER"] = cer;
}

// One line each of Simplified and Traditional Chinese, Japanese and Korean at 16 px (needs the
// WenQuanYi font): what the languages beyond English are for.
void recognizeCjkText(benchmark::State& state, EngineOptions options) {
  const QStringList lines{QStringLiteral("屏幕文字识别测试"), QStringLiteral("螢幕文字辨識測試"),
                          QStringLiteral("スクリーンの文字を読む"), QStringLiteral("화면의 글자를 읽습니다")};
  const auto screen =
      rollagram::ocr::testing::renderLines(lines, 16, Theme::light, QStringLiteral("WenQuanYi Micro Hei"));
  rollagram::ocr::recognizeLines(screen.image, options);
  double cer = 0;
  for (auto _ : state) {
    QStringList recognized;
    for (const QString& line : rollagram::ocr::recognizeLines(screen.image, options).lines) recognized << line;
    cer = rollagram::ocr::testing::characterErrorRate(screen.text, recognized.join(QLatin1Char('\n')));
  }
  state.counters["CER"] = cer;
}

void registerAll() {
  const QStringList english{QStringLiteral("eng")};
  const QStringList all = rollagram::ocr::installedLanguages();
  if (QFontDatabase::hasFamily(QStringLiteral("WenQuanYi Micro Hei"))) {
    benchmark::RegisterBenchmark("BM_CjkText/program", recognizeCjkText, EngineOptions{})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_CjkText/program_eng_only", recognizeCjkText, EngineOptions{english, std::nullopt})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  const std::pair<const char*, Theme> themes[] = {{"light", Theme::light}, {"dark", Theme::dark}};
  for (const auto& [themeName, theme] : themes) {
    const std::string suffix = std::string("/") + themeName;
    benchmark::RegisterBenchmark(("BM_Screenshot/program" + suffix).c_str(), recognizeScreenshot, theme,
                                 EngineOptions{})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_Screenshot/program_eng_only" + suffix).c_str(), recognizeScreenshot, theme,
                                 EngineOptions{english, std::nullopt})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    struct Variant {
      const char* name;
      Preparation preparation;
    };
    const Variant variants[] = {
        {"color_1x", {1, false, false}},         {"gray_1x", {1, true, false}},
        {"gray_invert_1x", {1, true, true}},     {"gray_invert_2x", {2, true, true}},
        {"gray_invert_3x", {3, true, true}},     {"gray_invert_4x", {4, true, true}},
        {"gray_3x_no_invert", {3, true, false}},
    };
    for (const Variant& variant : variants) {
      for (const auto& [languagesName, languages] : {std::pair{"eng", english}, std::pair{"all", all}}) {
        const std::string name = std::string(variant.name) + "/" + languagesName + suffix;
        benchmark::RegisterBenchmark(("BM_Screenshot/" + name).c_str(), recognizeScreenshot, theme,
                                     EngineOptions{languages, variant.preparation})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark(("BM_SmallText/" + name).c_str(), recognizeSmallText, theme,
                                     EngineOptions{languages, variant.preparation})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
