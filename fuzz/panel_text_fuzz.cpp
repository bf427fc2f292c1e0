// Arbitrary panel texts through parse, layout and drawing on the headless
// screen. The first byte picks the markup character, the second the panel
// kind and the adapter; the rest is the text. A crash, a sanitizer report,
// a cell changed outside the panel, a work-area byte written past the saved
// cells, or a screen not restored by CloseTextPanel all stop the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/pc/video.h"
#include "platform/terminal/headless.h"
#include "toolkit/screen_state.h"
#include "toolkit/text_panel.h"
#include "toolkit/toolkit_reset.h"

namespace {

constexpr uint8_t kSentinel = 0xA5;

uint16_t Segment() {
  return platform::VideoGetMode().mode == 7 ? platform::kMonoSegment : platform::kColourSegment;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const char markups[] = {'\2', '$', static_cast<char>(data[0])};
  const char markup = markups[data[0] % 3];
  const char kind = "HNWEhnwe"[data[1] & 7];
  platform::HeadlessOptions options;
  options.mono = (data[1] & 8) != 0;
  platform::HeadlessStart(options);
  ToolkitReset();

  std::vector<uint16_t> before(platform::kScreenRows * platform::kScreenColumns);
  for (size_t i = 0; i < before.size(); ++i) {
    before[i] = static_cast<uint16_t>((i * 40503u) & 0xFFFF);
    platform::VideoMemoryWriteWord(Segment(), static_cast<uint16_t>(i * 2), before[i]);
  }
  // Syntax reports are written to the screen by teletype before anything of
  // the panel is drawn: the screen at the last key wait is what the panel
  // must leave alone outside its rectangle and put back when closed.
  platform::HeadlessSetKeyWaitHook([&before] {
    for (size_t i = 0; i < before.size(); ++i) {
      before[i] = platform::VideoMemoryReadWord(Segment(), static_cast<uint16_t>(i * 2));
    }
    platform::HeadlessPushKey(0x011B);
  });

  const size_t text_size = size - 2 > 0xFFFF ? 0xFFFF : size - 2;
  // The text lives in its own allocation so that a read past its length is seen.
  std::vector<char> text(data + 2, data + 2 + text_size);
  std::vector<uint8_t> work(kPanelWorkAreaMinimum, kSentinel);
  ShowTextPanel(text.data(), static_cast<uint16_t>(text_size), markup, kind, work.data());

  const PanelLayout& layout = LastPanelLayout();
  Check(layout.lines >= 1 && layout.lines <= kPanelMaxLines);
  Check(layout.width >= 15 && layout.width <= kPanelLineBytes);
  Check(layout.left >= 1 && layout.right <= platform::kScreenColumns);
  Check(layout.top >= 1 && layout.bottom <= platform::kScreenRows);
  for (int row = 0; row < platform::kScreenRows; ++row) {
    for (int column = 0; column < platform::kScreenColumns; ++column) {
      const bool inside = row + 1 >= layout.top && row + 1 <= layout.bottom &&
                          column + 1 >= layout.left && column + 1 <= layout.right;
      if (!inside) Check(platform::HeadlessCell(row, column) == before[row * 80 + column]);
    }
  }
  const size_t used = kPanelLinesBytes + 2u * (layout.width + 8u) * (layout.lines + 2u);
  for (size_t i = used; i < work.size(); ++i) Check(work[i] == kSentinel);

  CloseTextPanel();
  for (int row = 0; row < platform::kScreenRows; ++row) {
    for (int column = 0; column < platform::kScreenColumns; ++column) {
      Check(platform::HeadlessCell(row, column) == before[row * 80 + column]);
    }
  }
  return 0;
}
