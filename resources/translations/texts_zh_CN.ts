<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>texts</name>
    <message>
        <source>Start Scrolling Capture</source>
        <comment>menu.startCapture</comment>
        <translation>开始滚动截图</translation>
    </message>
    <message>
        <source>Stop Capture</source>
        <comment>menu.stopCapture</comment>
        <translation>停止截图</translation>
    </message>
    <message>
        <source>Stitching…</source>
        <comment>menu.stitching</comment>
        <translation>拼接中…</translation>
    </message>
    <message>
        <source>Cancel Selection</source>
        <comment>menu.cancelSelection</comment>
        <translation>取消选择</translation>
    </message>
    <message>
        <source>Auto-Scroll Mode</source>
        <comment>menu.autoScroll</comment>
        <translation>自动滚动模式</translation>
    </message>
    <message>
        <source>User Guide</source>
        <comment>menu.guide</comment>
        <translation>使用指南</translation>
    </message>
    <message>
        <source>About rollagram</source>
        <comment>menu.about</comment>
        <translation>关于 rollagram</translation>
    </message>
    <message>
        <source>Quit</source>
        <comment>menu.quit</comment>
        <translation>退出</translation>
    </message>
    <message>
        <source>Welcome to rollagram</source>
        <comment>guide.title</comment>
        <translation>欢迎使用 rollagram</translation>
    </message>
    <message>
        <source>Scrolling screenshots, done right</source>
        <comment>guide.headline</comment>
        <translation>滚动截图，一步到位</translation>
    </message>
    <message>
        <source>Hotkeys</source>
        <comment>guide.step1.title</comment>
        <translation>快捷键</translation>
    </message>
    <message>
        <source>%1 scrolling screenshot · %2 region screenshot · %3 OCR · %4 repeat last region · %5 window screenshot</source>
        <comment>guide.step1.desc</comment>
        <translation>%1 滚动截图 · %2 区域截图 · %3 文字识别 · %4 重复上次区域 · %5 窗口截图</translation>
    </message>
    <message>
        <source>Select &amp; adjust</source>
        <comment>guide.step2.title</comment>
        <translation>选择与调整</translation>
    </message>
    <message>
        <source>Drag to select, resize handles, press Enter to confirm</source>
        <comment>guide.step2.desc</comment>
        <translation>拖动选择区域，拖动控制点调整大小，按回车确认</translation>
    </message>
    <message>
        <source>Capture</source>
        <comment>guide.step3.title</comment>
        <translation>截图</translation>
    </message>
    <message>
        <source>Scroll content · Or click Quick Copy for instant clipboard</source>
        <comment>guide.step3.desc</comment>
        <translation>滚动内容 · 或点击“快速复制”直接复制到剪贴板</translation>
    </message>
    <message>
        <source>Edit &amp; annotate</source>
        <comment>guide.step4.title</comment>
        <translation>编辑与标注</translation>
    </message>
    <message>
        <source>Crop, mosaic, arrows, text — then save or copy</source>
        <comment>guide.step4.desc</comment>
        <translation>裁剪、马赛克、箭头、文字——然后保存或复制</translation>
    </message>
    <message>
        <source>Get Started</source>
        <comment>guide.startBtn</comment>
        <translation>开始使用</translation>
    </message>
    <message>
        <source>Don&apos;t show again</source>
        <comment>guide.dontShow</comment>
        <translation>不再显示</translation>
    </message>
    <message>
        <source>Drag to select the scrollable content area</source>
        <comment>selection.hint</comment>
        <translation>拖动选择可滚动的内容区域</translation>
    </message>
    <message>
        <source>Only scrollable content · Press Esc to cancel</source>
        <comment>selection.sub</comment>
        <translation>仅选择可滚动内容 · 按 Esc 取消</translation>
    </message>
    <message>
        <source>Last selection</source>
        <comment>selection.lastRegion</comment>
        <translation>上次选区</translation>
    </message>
    <message>
        <source>Press %@ or Esc to stop</source>
        <comment>preview.stopHint</comment>
        <translation>按 %@ 或 Esc 停止</translation>
    </message>
    <message>
        <source>⏺ %d frames · %@ to stop</source>
        <comment>preview.recording</comment>
        <translation>⏺ %d 帧 · 按 %@ 停止</translation>
    </message>
    <message>
        <source>Save…</source>
        <comment>result.save</comment>
        <translation>保存…</translation>
    </message>
    <message>
        <source>Save Screenshot</source>
        <comment>save.title</comment>
        <translation>保存截图</translation>
    </message>
    <message>
        <source>The screenshot was not saved</source>
        <comment>save.failed</comment>
        <translation>截图未能保存</translation>
    </message>
    <message>
        <source>The %@ data could not be made; there may not be enough memory.</source>
        <comment>save.encodeFailed</comment>
        <translation>无法生成 %@ 数据，可能是内存不足。</translation>
    </message>
    <message>
        <source>The screenshot was not copied</source>
        <comment>copy.failed</comment>
        <translation>截图未能复制</translation>
    </message>
    <message>
        <source>The screenshot cannot be dragged out</source>
        <comment>drag.failed</comment>
        <translation>截图无法拖出</translation>
    </message>
    <message>
        <source>JPEG holds at most 65 500 pixels on a side and this image is %@: save it as PNG or PDF.</source>
        <comment>save.jpegTooLarge</comment>
        <translation>JPEG 每边最多 65 500 像素，而此图像为 %@：请保存为 PNG 或 PDF。</translation>
    </message>
    <message>
        <source>Version %@</source>
        <comment>about.version</comment>
        <translation>版本 %@</translation>
    </message>
    <message>
        <source>Coordinate-tracked scrolling screenshot stitcher</source>
        <comment>about.tagline</comment>
        <translation>坐标跟踪的滚动截图拼接工具</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>about.ok</comment>
        <translation>好</translation>
    </message>
    <message>
        <source>rollagram requires the following permissions</source>
        <comment>perm.title</comment>
        <translation>rollagram 需要以下权限</translation>
    </message>
    <message>
        <source>How to Enable</source>
        <comment>perm.action</comment>
        <translation>查看开启方法</translation>
    </message>
    <message>
        <source>Later</source>
        <comment>perm.later</comment>
        <translation>稍后</translation>
    </message>
    <message>
        <source>Screen Recording</source>
        <comment>perm.screenCapture</comment>
        <translation>屏幕录制</translation>
    </message>
    <message>
        <source>Capture screen content</source>
        <comment>perm.screenCapture.desc</comment>
        <translation>捕获屏幕内容</translation>
    </message>
    <message>
        <source>Accessibility</source>
        <comment>perm.accessibility</comment>
        <translation>辅助功能</translation>
    </message>
    <message>
        <source>Input Monitoring</source>
        <comment>perm.inputMonitoring</comment>
        <translation>输入监控</translation>
    </message>
    <message>
        <source>You may need to restart the app after granting permissions.</source>
        <comment>perm.hint</comment>
        <translation>授予权限后可能需要重新启动应用。</translation>
    </message>
    <message>
        <source>%@ not granted — reduced scroll precision. Click to grant.</source>
        <comment>perm.degraded</comment>
        <translation>未授予%@ — 滚动精度降低。点击授予。</translation>
    </message>
    <message>
        <source>Accessibility not granted — auto-scroll unavailable. Click to grant.</source>
        <comment>perm.degraded.autoScroll</comment>
        <translation>未授予辅助功能 — 无法自动滚动。点击授予。</translation>
    </message>
    <message>
        <source>Auto-scroll requires Accessibility permission</source>
        <comment>perm.autoScrollNeedsAX</comment>
        <translation>自动滚动需要辅助功能权限</translation>
    </message>
    <message>
        <source>Without it, this display does not take injected scroll events and capture cannot scroll. See How to Enable, or press A during selection to switch to manual scrolling. You may need to restart the app after enabling it.</source>
        <comment>perm.autoScrollNeedsAX.desc</comment>
        <translation>没有该权限时，此显示器不接受注入的滚动事件，截图无法滚动。请查看开启方法，或在选择区域时按 A 切换为手动滚动。开启后可能需要重新启动应用。</translation>
    </message>
    <message>
        <source>Capture failed to start</source>
        <comment>error.captureFailed</comment>
        <translation>截图启动失败</translation>
    </message>
    <message>
        <source>%@

Please check that rollagram can read this display.</source>
        <comment>error.checkPermission</comment>
        <translation>%@

请检查 rollagram 能否读取此显示器。</translation>
    </message>
    <message>
        <source>Region Screenshot</source>
        <comment>menu.singleCapture</comment>
        <translation>区域截图</translation>
    </message>
    <message>
        <source>Copy</source>
        <comment>toolbar.copy</comment>
        <translation>复制</translation>
    </message>
    <message>
        <source>Pin</source>
        <comment>toolbar.pin</comment>
        <translation>钉住</translation>
    </message>
    <message>
        <source>📷 Start Capture</source>
        <comment>selection.startCapture</comment>
        <translation>📷 开始截图</translation>
    </message>
    <message>
        <source>📋 Quick Copy</source>
        <comment>selection.copyNow</comment>
        <translation>📋 快速复制</translation>
    </message>
    <message>
        <source>🔄 Auto-Scroll</source>
        <comment>selection.autoScroll</comment>
        <translation>🔄 自动滚动</translation>
    </message>
    <message>
        <source>🖱 Manual</source>
        <comment>selection.manualScroll</comment>
        <translation>🖱 手动</translation>
    </message>
    <message>
        <source>⏎ Start · A Toggle · Resize · ESC Cancel</source>
        <comment>selection.hint.adjusting</comment>
        <translation>⏎ 开始 · A 切换 · 调整大小 · ESC 取消</translation>
    </message>
    <message>
        <source>Drag to select the area to capture</source>
        <comment>selection.region.hint</comment>
        <translation>拖动选择要截取的区域</translation>
    </message>
    <message>
        <source>Press Esc to cancel</source>
        <comment>selection.region.sub</comment>
        <translation>按 Esc 取消</translation>
    </message>
    <message>
        <source>📷 Capture</source>
        <comment>selection.region.confirm</comment>
        <translation>📷 截图</translation>
    </message>
    <message>
        <source>⏎ Capture · Resize · ESC Cancel</source>
        <comment>selection.region.adjusting</comment>
        <translation>⏎ 截图 · 调整大小 · ESC 取消</translation>
    </message>
    <message>
        <source>Drag to select the text to recognize</source>
        <comment>selection.ocr.hint</comment>
        <translation>拖动选择要识别的文字</translation>
    </message>
    <message>
        <source>🔤 Recognize Text</source>
        <comment>selection.ocr.confirm</comment>
        <translation>🔤 识别文字</translation>
    </message>
    <message>
        <source>⏎ Recognize · Resize · ESC Cancel</source>
        <comment>selection.ocr.adjusting</comment>
        <translation>⏎ 识别 · 调整大小 · ESC 取消</translation>
    </message>
    <message>
        <source>Drag to select the area to record as GIF</source>
        <comment>selection.gif.hint</comment>
        <translation>拖动选择要录制为 GIF 的区域</translation>
    </message>
    <message>
        <source>⏺ Record GIF</source>
        <comment>selection.gif.confirm</comment>
        <translation>⏺ 录制 GIF</translation>
    </message>
    <message>
        <source>⏎ Record · Resize · ESC Cancel</source>
        <comment>selection.gif.adjusting</comment>
        <translation>⏎ 录制 · 调整大小 · ESC 取消</translation>
    </message>
    <message>
        <source>✂️ Confirm Crop</source>
        <comment>crop.confirm</comment>
        <translation>✂️ 确认裁剪</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>crop.cancel</comment>
        <translation>取消</translation>
    </message>
    <message>
        <source>Enter text</source>
        <comment>annotation.textTitle</comment>
        <translation>输入文字</translation>
    </message>
    <message>
        <source>OCR Text Capture</source>
        <comment>menu.ocr</comment>
        <translation>OCR 文字识别</translation>
    </message>
    <message>
        <source>OCR Engine</source>
        <comment>menu.ocrEngine</comment>
        <translation>OCR 引擎</translation>
    </message>
    <message>
        <source>Remove Line Breaks (OCR)</source>
        <comment>menu.ocrRemoveLinebreaks</comment>
        <translation>去除换行（OCR）</translation>
    </message>
    <message>
        <source>Repeat Last Capture</source>
        <comment>menu.repeatLastCapture</comment>
        <translation>重复上次截图</translation>
    </message>
    <message>
        <source>Window Capture</source>
        <comment>menu.windowCapture</comment>
        <translation>窗口截图</translation>
    </message>
    <message>
        <source>Record GIF</source>
        <comment>menu.gifRecord</comment>
        <translation>录制 GIF</translation>
    </message>
    <message>
        <source>Capture from Top</source>
        <comment>menu.captureFromTop</comment>
        <translation>从顶部开始截图</translation>
    </message>
    <message>
        <source>Launch at Login</source>
        <comment>menu.launchAtLogin</comment>
        <translation>登录时启动</translation>
    </message>
    <message>
        <source>Click a window to capture · Esc to cancel</source>
        <comment>windowPicker.hint</comment>
        <translation>点击要截取的窗口 · 按 Esc 取消</translation>
    </message>
    <message>
        <source>No Previous Selection</source>
        <comment>repeat.noPreviousTitle</comment>
        <translation>没有上次的选区</translation>
    </message>
    <message>
        <source>Capture a region first, then you can repeat it instantly.</source>
        <comment>repeat.noPreviousDesc</comment>
        <translation>请先截取一个区域，之后即可一键重复。</translation>
    </message>
    <message>
        <source>Capture History</source>
        <comment>menu.history</comment>
        <translation>截图历史</translation>
    </message>
    <message>
        <source>No captures yet</source>
        <comment>history.empty</comment>
        <translation>暂无截图</translation>
    </message>
    <message>
        <source>Clear History</source>
        <comment>history.clear</comment>
        <translation>清除历史</translation>
    </message>
    <message>
        <source>Text Copied</source>
        <comment>ocr.copied</comment>
        <translation>文字已复制</translation>
    </message>
    <message>
        <source>Recognized text has been copied to clipboard.</source>
        <comment>ocr.copiedDesc</comment>
        <translation>识别出的文字已复制到剪贴板。</translation>
    </message>
    <message>
        <source>No Text Found</source>
        <comment>ocr.notFound</comment>
        <translation>未找到文字</translation>
    </message>
    <message>
        <source>Text Recognition Failed</source>
        <comment>ocr.failed</comment>
        <translation>文字识别失败</translation>
    </message>
    <message>
        <source>Too small to capture: drag an area larger than %1 × %1</source>
        <comment>selection.tooSmall</comment>
        <translation>区域太小，无法截图：请拖出大于 %1 × %1 的区域</translation>
    </message>
    <message>
        <source>Could not recognize any text in the selected area.</source>
        <comment>ocr.notFoundDesc</comment>
        <translation>所选区域中未能识别出任何文字。</translation>
    </message>
    <message>
        <source>Tesseract (Offline)</source>
        <comment>engine.vision</comment>
        <translation>Tesseract（离线）</translation>
    </message>
    <message>
        <source>OCR.space (Online)</source>
        <comment>engine.ocrSpace</comment>
        <translation>OCR.space（在线）</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <comment>menu.preferences</comment>
        <translation>偏好设置…</translation>
    </message>
    <message>
        <source>Preferences</source>
        <comment>pref.title</comment>
        <translation>偏好设置</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <comment>pref.hotkeysHeader</comment>
        <translation>键盘快捷键</translation>
    </message>
    <message>
        <source>Scrolling Capture</source>
        <comment>pref.hotkey.scrolling</comment>
        <translation>滚动截图</translation>
    </message>
    <message>
        <source>Region Screenshot</source>
        <comment>pref.hotkey.region</comment>
        <translation>区域截图</translation>
    </message>
    <message>
        <source>OCR Text Capture</source>
        <comment>pref.hotkey.ocr</comment>
        <translation>OCR 文字识别</translation>
    </message>
    <message>
        <source>Repeat Last Capture</source>
        <comment>pref.hotkey.repeat</comment>
        <translation>重复上次截图</translation>
    </message>
    <message>
        <source>Window Capture</source>
        <comment>pref.hotkey.windowCapture</comment>
        <translation>窗口截图</translation>
    </message>
    <message>
        <source>Record</source>
        <comment>pref.recordBtn</comment>
        <translation>录制</translation>
    </message>
    <message>
        <source>Press keys… (Esc to cancel)</source>
        <comment>pref.recordingHint</comment>
        <translation>请按下按键…（Esc 取消）</translation>
    </message>
    <message>
        <source>Reset All</source>
        <comment>pref.resetBtn</comment>
        <translation>全部重置</translation>
    </message>
    <message>
        <source>Close</source>
        <comment>pin.close</comment>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Close All Pins</source>
        <comment>pin.closeAll</comment>
        <translation>关闭所有钉图</translation>
    </message>
    <message>
        <source>No frames captured</source>
        <comment>error.noFrames</comment>
        <translation>未捕获到任何帧</translation>
    </message>
    <message>
        <source>Please check that rollagram can read this display.</source>
        <comment>error.noFramesDesc</comment>
        <translation>请检查 rollagram 能否读取此显示器。</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <comment>tool.zoomOut</comment>
        <translation>缩小</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <comment>tool.zoomIn</comment>
        <translation>放大</translation>
    </message>
    <message>
        <source>Fit to Window</source>
        <comment>tool.fit</comment>
        <translation>适合窗口</translation>
    </message>
    <message>
        <source>Crop</source>
        <comment>tool.crop</comment>
        <translation>裁剪</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <comment>tool.mosaic</comment>
        <translation>马赛克</translation>
    </message>
    <message>
        <source>Arrow</source>
        <comment>tool.arrow</comment>
        <translation>箭头</translation>
    </message>
    <message>
        <source>Rectangle</source>
        <comment>tool.rect</comment>
        <translation>矩形</translation>
    </message>
    <message>
        <source>Circle</source>
        <comment>tool.circle</comment>
        <translation>圆形</translation>
    </message>
    <message>
        <source>Line</source>
        <comment>tool.line</comment>
        <translation>直线</translation>
    </message>
    <message>
        <source>Pencil</source>
        <comment>tool.pencil</comment>
        <translation>画笔</translation>
    </message>
    <message>
        <source>Text</source>
        <comment>tool.text</comment>
        <translation>文字</translation>
    </message>
    <message>
        <source>Number</source>
        <comment>tool.number</comment>
        <translation>序号</translation>
    </message>
    <message>
        <source>Line Width</source>
        <comment>tool.lineWidth</comment>
        <translation>线宽</translation>
    </message>
    <message>
        <source>Edit</source>
        <comment>tool.edit</comment>
        <translation>编辑</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <comment>tool.dismiss</comment>
        <translation>关闭</translation>
    </message>
    <message>
        <source>General</source>
        <comment>pref.generalHeader</comment>
        <translation>通用</translation>
    </message>
    <message>
        <source>Launch at Login</source>
        <comment>pref.launchAtLogin</comment>
        <translation>登录时启动</translation>
    </message>
    <message>
        <source>Default Image Format</source>
        <comment>pref.defaultFormat</comment>
        <translation>默认图片格式</translation>
    </message>
    <message>
        <source>OCR.space API Key</source>
        <comment>pref.ocrSpaceKey</comment>
        <translation>OCR.space API 密钥</translation>
    </message>
    <message>
        <source>Save</source>
        <comment>pref.saveKey</comment>
        <translation>保存</translation>
    </message>
    <message>
        <source>Saved</source>
        <comment>pref.keySaved</comment>
        <translation>已保存</translation>
    </message>
    <message>
        <source>rollagram reads the screen through the X server. Run it in an X11 session (Xorg, or XWayland for X11 applications) on a display that offers the MIT-SHM and DAMAGE extensions, then start rollagram again.</source>
        <comment>perm.howTo.screenCapture</comment>
        <translation>rollagram 通过 X 服务器读取屏幕。请在 X11 会话（Xorg，或 X11 应用所用的 XWayland）中、在提供 MIT-SHM 和 DAMAGE 扩展的显示器上运行它，然后重新启动 rollagram。</translation>
    </message>
    <message>
        <source>Auto-scroll posts wheel and key events through the X server&apos;s XTEST extension, which this display does not offer. Enable XTEST (Xorg enables it by default), or scroll by hand while capturing.</source>
        <comment>perm.howTo.accessibility</comment>
        <translation>自动滚动通过 X 服务器的 XTEST 扩展发送滚轮和按键事件，而此显示器不提供该扩展。请启用 XTEST（Xorg 默认启用），或在截图时手动滚动。</translation>
    </message>
    <message>
        <source>rollagram follows your scrolling through the X server&apos;s XInput2 extension, which this display does not offer. Without it the capture relies on the picture alone.</source>
        <comment>perm.howTo.inputMonitoring</comment>
        <translation>rollagram 通过 X 服务器的 XInput2 扩展跟踪您的滚动，而此显示器不提供该扩展。没有它，截图只能依靠画面本身。</translation>
    </message>
    <message>
        <source>Some frames could not be joined exactly</source>
        <comment>stitch.unproven</comment>
        <translation>部分帧无法精确拼接</translation>
    </message>
    <message>
        <source>%1 of the joins could not be proven from the pixels (the frames shared no rows that show how they fit). Those frames are shown one below the other, each gap marked by a red striped band: nothing was left out, but rows next to a band may repeat.</source>
        <comment>stitch.unprovenDesc</comment>
        <translation>有 %1 处拼接无法由像素证实（这些帧没有可表明其位置关系的共同行）。这些帧上下依次排列，每个间隙以红色条纹带标出：没有遗漏任何内容，但条纹带附近的行可能重复。</translation>
    </message>
    <message>
        <source>The capture was too long to keep whole</source>
        <comment>stitch.omitted</comment>
        <translation>截图过长，无法完整保留</translation>
    </message>
    <message>
        <source>The image was cut to %1 rows; the last %2 rows did not fit into memory.</source>
        <comment>stitch.omittedDesc</comment>
        <translation>图像被截为 %1 行；最后 %2 行超出了可用内存。</translation>
    </message>
    <message>
        <source>🔄 Auto-scrolling… %1 frames recorded</source>
        <comment>autoScroll.progress</comment>
        <translation>🔄 自动滚动中… 已录 %1 帧</translation>
    </message>
    <message>
        <source>🔄 Switching to Page Down scrolling…</source>
        <comment>autoScroll.pageDown</comment>
        <translation>🔄 切换 Page Down 滚动…</translation>
    </message>
    <message>
        <source>🔄 Switching to Arrow Down scrolling…</source>
        <comment>autoScroll.arrowDown</comment>
        <translation>🔄 切换 Arrow Down 滚动…</translation>
    </message>
    <message>
        <source>⚠️ Scrolling had no effect — the application may not support auto-scroll</source>
        <comment>autoScroll.failed</comment>
        <translation>⚠️ 滚动注入失败 — 目标应用可能不支持自动滚动</translation>
    </message>
    <message>
        <source>No display found</source>
        <comment>capture.noDisplay</comment>
        <translation>未找到显示器</translation>
    </message>
    <message>
        <source>⏳ Stitching…</source>
        <comment>preview.stitching</comment>
        <translation>⏳ 拼接中…</translation>
    </message>
    <message>
        <source>Stop GIF Recording</source>
        <comment>menu.stopGif</comment>
        <translation>停止录制 GIF</translation>
    </message>
    <message>
        <source>GIF recording failed</source>
        <comment>gif.failed</comment>
        <translation>GIF 录制失败</translation>
    </message>
    <message>
        <source>The GIF could not be made. Please try again.</source>
        <comment>gif.failedDesc</comment>
        <translation>未能生成 GIF，请重试。</translation>
    </message>
    <message>
        <source>GIF created (%1)</source>
        <comment>gif.created</comment>
        <translation>GIF 已生成（%1）</translation>
    </message>
    <message>
        <source>Save it to a file?</source>
        <comment>gif.saveQuestion</comment>
        <translation>是否保存到文件？</translation>
    </message>
    <message>
        <source>Save</source>
        <comment>gif.save</comment>
        <translation>保存</translation>
    </message>
    <message>
        <source>Copy to Clipboard</source>
        <comment>gif.copy</comment>
        <translation>复制到剪贴板</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>gif.cancel</comment>
        <translation>取消</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>textPrompt.confirm</comment>
        <translation>确认</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>textPrompt.cancel</comment>
        <translation>取消</translation>
    </message>
    <message>
        <source>At least 2 images are needed; %1 given</source>
        <comment>stitchError.insufficientImages</comment>
        <translation>需要至少 2 张图像，实际提供 %1 张</translation>
    </message>
    <message>
        <source>Too few feature matches: %1 &lt; threshold %2</source>
        <comment>stitchError.insufficientFeatures</comment>
        <translation>特征匹配数不足：%1 &lt; 阈值 %2</translation>
    </message>
    <message>
        <source>OpenCV error [%1]: %2</source>
        <comment>stitchError.openCV</comment>
        <translation>OpenCV 错误 [%1]: %2</translation>
    </message>
    <message>
        <source>The homography could not be computed (RANSAC failed)</source>
        <comment>stitchError.homography</comment>
        <translation>无法计算单应性矩阵（RANSAC 失败）</translation>
    </message>
    <message>
        <source>No overlap was found between the two images</source>
        <comment>stitchError.noOverlap</comment>
        <translation>两张图像之间未检测到重叠区域</translation>
    </message>
    <message>
        <source>The content is DRM-protected and cannot be captured</source>
        <comment>stitchError.protected</comment>
        <translation>内容受 DRM 保护，无法捕获</translation>
    </message>
</context>
</TS>
